/*
 * Turns the JSON catalogue into AssetData entries in three groups, with texts chosen for the
 * display language. AssetDataSet owns the entries; the lists from subset() hold borrowed pointers
 * that are valid only while the set lives.
 */
#include "assetdata.h"

#include <setting/usersetting.h>

#include <QJsonArray>
#include <QLocale>

AssetData::AssetData(QJsonObject entry, AssetData::Type type)
    : m_entry(std::move(entry)), m_type(type)
{
    // Must precede the reads below, which would otherwise take the unlocalized values.
    localize(m_entry);
    m_title = m_entry.value(QLatin1String("title")).toString();
    m_fileName = m_entry.value(QLatin1String("filename")).toString();
    m_filePath = ResourceFolder + m_fileName;
}

// For a Japanese display, "title_ja" overwrites "title", and likewise for other keys. The keys are
// copied first, so inserting does not disturb the loop; a key that is just "_ja" is skipped.
void AssetData::localize(QJsonObject &entry)
{
    const UserSetting *setting = UserSetting::instance;
    if (!setting || setting->displayLocale().language() != QLocale::Japanese)
        return;
    static const QLatin1String suffix("_ja");
    const QStringList keys = entry.keys();
    for (const QString &key : keys) {
        if (key.size() > suffix.size() && key.endsWith(suffix, Qt::CaseSensitive))
            entry.insert(key.chopped(suffix.size()), entry.value(key));
    }
}

namespace {

// A missing group gives an empty list, and an array element that is no object an entry with empty
// texts. The caller must delete the entries.
QList<AssetData *> entriesOf(const QJsonObject &root, const char *group, AssetData::Type type)
{
    QList<AssetData *> entries;
    const QJsonArray array = root.value(QLatin1String(group)).toArray();
    entries.reserve(array.size());
    for (const QJsonValue &value : array)
        entries.append(new AssetData(value.toObject(), type));
    return entries;
}

} // namespace

AssetDataSet::AssetDataSet(QJsonDocument document)
    : m_document(std::move(document)), m_root(m_document.object())
{
    m_shapes = entriesOf(m_root, "Shapes", AssetData::Shape);
    m_products = entriesOf(m_root, "Products", AssetData::Product);
    m_engraves = entriesOf(m_root, "Engraves", AssetData::Engrave);
}

AssetDataSet::~AssetDataSet()
{
    qDeleteAll(m_shapes);
    qDeleteAll(m_products);
    qDeleteAll(m_engraves);
}

QList<AssetData *> AssetDataSet::subset(AssetData::Type type) const
{
    switch (type) {
    case AssetData::Shape:
        return m_shapes;
    case AssetData::Engrave:
        return m_engraves;
    case AssetData::Product:
        return m_products;
    }
    return {};
}
