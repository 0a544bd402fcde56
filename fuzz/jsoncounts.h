#pragma once

// What a JSON reader read of a text, counted from the reader's own tree, for the differential
// fuzz targets of the memory check: they fail where the reader read more than the check counted
// before it (ContentMemory::jsonValues and the like).
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <vector>

struct ReadCounts
{
    qint64 elements = 0;
    qint64 characters = 0;
    qint64 values = 0;
    qint64 containers = 0;
    qint64 textBytes = 0;
};

// Keys and values, objects and arrays, and the UTF-8 bytes of keys and strings of a JSON tree.
inline ReadCounts countJson(const QJsonValue &top)
{
    ReadCounts read;
    std::vector<QJsonValue> pending{top};
    while (!pending.empty()) {
        const QJsonValue value = pending.back();
        pending.pop_back();
        if (value.isObject()) {
            ++read.containers;
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                ++read.values;
                read.textBytes += it.key().toUtf8().size();
                pending.push_back(it.value());
            }
        } else if (value.isArray()) {
            ++read.containers;
            for (const QJsonValue &each : value.toArray())
                pending.push_back(each);
        } else {
            ++read.values;
            if (value.isString())
                read.textBytes += value.toString().toUtf8().size();
        }
    }
    return read;
}
