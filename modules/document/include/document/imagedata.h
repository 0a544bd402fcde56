#pragma once

#include <functional>

#include <QDomDocument>
#include <QDomElement>
#include <QImage>
#include <QObject>
#include <QRectF>

class QXmlStreamWriter;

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
    // For artwork whose thumbnail costs a pass over a great many points: what draws the same
    // picture as createThumbnail(size), holding its own copies, to be run on any thread and
    // whatever becomes of the artwork meanwhile. Empty where the thumbnail is quick to draw.
    virtual std::function<QImage()> costlyThumbnail(int size) const;
    // The artwork's element in a project file, read back from writeElement(); the base gives a
    // null element.
    QDomElement toElement(QDomDocument document) const;
    // Streams the artwork's element of a project file; the base writes nothing.
    virtual void writeElement(QXmlStreamWriter &writer) const;

signals:
    void dataChanged();

protected:
    // What a thumbnail shows for artwork without extent: a blank 2 x 2 image.
    static QImage emptyThumbnail();

    int m_type = -1;
    QRectF m_boundingRect;
};
