#pragma once

// What a legacy project's JSON reader read of it, counted from the reader's own output, for the
// differential fuzz targets of the memory check: they fail where the reader read more than the
// check counted before it (ContentMemory::jsonValues and the like).
#include "allocationcount.h"
#include "jsoncounts.h"

#include <document/contentmemory.h>
#include <document/project.h>

#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>
#include <memory>

// A legacy project's JSON as its reader parses it, against what the check counted.
inline void holdJsonToCheck(const QByteArray &contents)
{
    const ContentMemory counted = ContentMemory::ofLegacyProject(contents);
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    if (document.isNull())
        return;
    const ReadCounts read = countJson(document.isObject() ? QJsonValue(document.object())
                                                          : QJsonValue(document.array()));
    if (read.values > counted.jsonValues || read.containers > counted.jsonContainers
        || read.textBytes > counted.jsonTextBytes)
        std::abort();
}

// The same, and what the project's importer takes of the heap at its most, counted where it
// takes it, against the figure the check admitted the project with. Included by one file of a
// program: the count replaces its allocator.
template<class Importer>
void holdImportToCheck(const QByteArray &contents, Importer &importer)
{
    holdJsonToCheck(contents);
    const qint64 needed = ContentMemory::ofLegacyProject(contents).bytes();
    const qint64 taken = AllocationCount::peakOf(
            [&] { const std::unique_ptr<Project> project(importer.createProject(contents)); });
    if (taken > needed) {
        std::fprintf(stderr, "the importer took %lld bytes, the check admitted %lld\n",
                     static_cast<long long>(taken), static_cast<long long>(needed));
        std::abort();
    }
}
