#pragma once

#include "documentptr.h"

#include <QByteArrayView>
#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

class ImageData;
class LaserParameter;
class QXmlStreamWriter;
class SvgImportBudget;

// One item of a document: its artwork, the laser settings that process it, an identifier, a
// display name and its place in the processing order. Symbols are held through SymbolPtr by
// the document, by every placement of them and by whoever keeps them while detached.
class Symbol : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of both objects; either may be null. A text item is named after its
    // text, whatever name is given.
    Symbol(ImageData *imageData, LaserParameter *laserParameter, const QString &name);
    // The same with new default laser settings.
    Symbol(ImageData *imageData, const QString &name);
    // Shares artwork that never changes (raster and vector) with other items, as an imported
    // picture processed with several laser settings does; owns the laser settings.
    Symbol(const QSharedPointer<ImageData> &imageData, LaserParameter *laserParameter,
           const QString &name);
    // The first form with the identifier given, as an item read from a file has it: no random
    // one is made only to be replaced.
    Symbol(ImageData *imageData, LaserParameter *laserParameter, const QString &name,
           const QString &id);
    ~Symbol() override;

    // Owned by the symbol; valid as long as the symbol lives.
    ImageData *imageData() const { return m_imageData.data(); }
    LaserParameter *laserParameter() const { return m_laserParameter.get(); }

    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    // The index in the document's symbol list; -1 until the symbol first joins a document.
    int processOrder() const { return m_processOrder; }
    void setProcessOrder(int order) { m_processOrder = order; }

    // A new random UUID in lower-case hexadecimal with hyphens and without braces.
    static QString createRandomId();

    // A frozen copy for reading on another thread: same identifier, name and order, its own
    // copy of the laser settings, and the artwork shared when it never changes (raster and
    // vector) or copied when it can (text). The copy of text artwork is kept and reused until
    // the text changes, since laying out glyphs is the one costly step. The copy is connected
    // to nothing, so it may be released on any thread; nobody may change it.
    SymbolPtr snapshot() const;
    // The same, the frozen laser settings shared through settings with the copies frozen
    // before while they are equal in name, description and values (the items of a document
    // mostly come in runs of equal settings): settings starts empty, keeps the last frozen
    // settings, and serves the copies of one snapshot only.
    SymbolPtr snapshot(std::shared_ptr<LaserParameter> &settings) const;

    // The "symbol" element of a project file: identifier, name, laser settings and the
    // artwork's element.
    QDomElement toElement(QDomDocument document) const;
    // The same element streamed into a project file.
    void writeElement(QXmlStreamWriter &writer) const;
    // A new item read from a "symbol" element of a project file, or null when its artwork
    // cannot be read. Missing or malformed laser settings take their defaults, then the clamps.
    static SymbolPtr fromElement(const QDomElement &element);
    // The same, with the artwork element given as its XML text (UTF-8) in place of the element's
    // first child, which then only stands in for it. Null text reads the element as it is.
    static SymbolPtr fromElement(const QDomElement &element, QByteArrayView artworkText);
    // The same, the SVG importer spending from budget, which the other items of the file share.
    static SymbolPtr fromElement(const QDomElement &element, QByteArrayView artworkText,
                                 SvgImportBudget &budget);

signals:
    void dataChanged();

public slots:
    void onImageDataChanged();

private:
    struct Frozen
    {};
    Symbol(Frozen, const QSharedPointer<ImageData> &imageData,
           std::shared_ptr<LaserParameter> laserParameter);
    Symbol(const QSharedPointer<ImageData> &imageData, LaserParameter *laserParameter,
           const QString &name, const QString &id);

    // Shared only with frozen snapshots, which keep immutable artwork alive while a generation
    // reads it.
    QSharedPointer<ImageData> m_imageData;
    // Owned alone by a live symbol; frozen copies may share theirs.
    std::shared_ptr<LaserParameter> m_laserParameter;
    // The frozen copy of changeable artwork handed to snapshots; dropped when the artwork
    // announces a change.
    mutable QSharedPointer<ImageData> m_frozenArtwork;
    QString m_id;
    QString m_name;
    int m_processOrder = -1;
};
