#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QImage>
#include <QObject>
#include <QRectF>

// The artwork of one item, in its own coordinates before placement. The Symbol that holds it
// owns it.
class ImageData : public QObject
{
    Q_OBJECT

public:
    enum Type { Raster = 0, VectorFill = 1, VectorStroke = 2, Text = 3 };

    ImageData();

    int type() const { return m_type; }

    virtual QRectF boundingRect() const;
    // A preview for item lists. The base returns a 10 x 10 image with undefined pixels.
    virtual QImage createThumbnail(int size) const;
    // The artwork's element in a project file; the base gives a null element.
    virtual QDomElement toElement(QDomDocument document) const;

signals:
    void dataChanged();

protected:
    // What a thumbnail shows for artwork without extent: a blank 2 x 2 image.
    static QImage emptyThumbnail();

    int m_type = -1;
    QRectF m_boundingRect;
};
