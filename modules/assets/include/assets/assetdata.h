#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// One entry of the built-in artwork catalogue: its title (localised when the entry is built) and
// the resource path of its SVG drawing.
class AssetData : public QObject
{
public:
    enum Type : int { Shape = 0, Engrave = 2, Product = 3 };

    AssetData(QJsonObject entry, AssetData::Type type);

    QString title() const { return m_title; }
    QString fileName() const { return m_fileName; }
    QString filePath() const { return m_filePath; }
    AssetData::Type type() const { return m_type; }

    // With the Japanese display locale every "<key>_ja" member replaces "<key>".
    static void localize(QJsonObject &entry);

    static inline const QString ResourceFolder = QStringLiteral(":/assets/assets/");

private:
    QJsonObject m_entry;
    QString m_title;
    QString m_fileName;
    QString m_filePath;
    AssetData::Type m_type;
};

// Every entry of the catalogue index, grouped by kind. The entries are made once and live as
// long as the set; the lists hand out pointers to them.
class AssetDataSet : public QObject
{
public:
    explicit AssetDataSet(QJsonDocument document);
    ~AssetDataSet() override;

    // The entries of one kind, in index order; an unknown kind gives an empty list.
    QList<AssetData *> subset(AssetData::Type type) const;

private:
    QJsonDocument m_document;
    QJsonObject m_root;
    QList<AssetData *> m_shapes;
    QList<AssetData *> m_products;
    QList<AssetData *> m_engraves;
};
