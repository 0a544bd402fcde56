#include "symbol.h"

#include "imagedata.h"
#include "laserparameter.h"
#include "textimagedata.h"

#include <QUuid>

Symbol::Symbol(ImageData *imageData, LaserParameter *laserParameter, const QString &name)
    : Symbol(QSharedPointer<ImageData>(imageData), laserParameter, name)
{}

Symbol::Symbol(const QSharedPointer<ImageData> &sharedImageData, LaserParameter *laserParameter,
               const QString &name)
    : Symbol(sharedImageData, laserParameter, name, createRandomId())
{}

Symbol::Symbol(ImageData *imageData, LaserParameter *laserParameter, const QString &name,
               const QString &id)
    : Symbol(QSharedPointer<ImageData>(imageData), laserParameter, name, id)
{}

Symbol::Symbol(const QSharedPointer<ImageData> &sharedImageData, LaserParameter *laserParameter,
               const QString &name, const QString &id)
    : m_imageData(sharedImageData)
    , m_laserParameter(laserParameter)
    , m_id(id)
    , m_name(name)
{
    // Only text artwork ever changes; a connection to every other kind would cost each item of
    // a large drawing a few hundred bytes for a signal that never comes.
    if (auto *text = qobject_cast<TextImageData *>(m_imageData.data())) {
        connect(text, &ImageData::dataChanged, this, &Symbol::onImageDataChanged);
        m_name = text->singleLineText();
        emit dataChanged();
    }
}

Symbol::Symbol(ImageData *imageData, const QString &name)
    : Symbol(imageData, new LaserParameter, name)
{}

Symbol::Symbol(Frozen, const QSharedPointer<ImageData> &imageData,
               std::shared_ptr<LaserParameter> laserParameter)
    : m_imageData(imageData)
    , m_laserParameter(std::move(laserParameter))
{}

Symbol::~Symbol()
{
    // Frozen snapshots may hold the artwork and release it later on another thread; cut the
    // connection while our own hold still keeps the artwork alive, so that QObject's teardown
    // below never reaches for a sender that is gone.
    if (m_imageData)
        disconnect(m_imageData.data(), nullptr, this, nullptr);
    m_frozenArtwork.reset();
    m_laserParameter.reset();
    m_imageData.reset();
}

void Symbol::setName(const QString &name)
{
    m_name = name;
    emit dataChanged();
}

QString Symbol::createRandomId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

SymbolPtr Symbol::snapshot() const
{
    std::shared_ptr<LaserParameter> settings;
    return snapshot(settings);
}

SymbolPtr Symbol::snapshot(std::shared_ptr<LaserParameter> &settings) const
{
    QSharedPointer<ImageData> artwork = m_imageData;
    if (const auto *text = qobject_cast<const TextImageData *>(m_imageData.data())) {
        if (!m_frozenArtwork)
            m_frozenArtwork.reset(text->frozenCopy());
        artwork = m_frozenArtwork;
    }
    std::shared_ptr<LaserParameter> frozenSettings;
    if (const LaserParameter *own = m_laserParameter.get()) {
        if (!settings || settings->value() != own->value() || settings->name() != own->name()
            || settings->description() != own->description()) {
            settings = std::make_shared<LaserParameter>();
            settings->setName(own->name());
            settings->setDescription(own->description());
            settings->setValues(own->value());
        }
        frozenSettings = settings;
    }
    SymbolPtr copy(new Symbol(Frozen(), artwork, std::move(frozenSettings)));
    copy->m_id = m_id;
    copy->m_name = m_name;
    copy->m_processOrder = m_processOrder;
    return copy;
}

void Symbol::onImageDataChanged()
{
    m_frozenArtwork.reset();
    if (const auto *text = qobject_cast<const TextImageData *>(m_imageData.data())) {
        m_name = text->singleLineText();
        emit dataChanged();
    }
}
