#pragma once

#include "anchorquad.h"
#include "undistortdata.h"

#include <opencv2/core/persistence.hpp>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Exposure settings of the USB camera, in the driver's own units.
struct CameraPropertyData
{
    bool isAutoExposure = true;
    int exposure = -2;
};

// One named crop correction: where four reference points must lie on the work area (expect)
// and where the user measured them (actual), both in millimetres.
class CameraCropData
{
public:
    // The most bytes of UTF-8 a title may hold: the longest text the file format's reader takes
    // back, counted before the format escapes it. A title the format would misread is stored
    // behind a one-byte mark, which counts. The writer refuses a longer title, the reader a file
    // that holds one, and the name fields of the calibration page take no more, so whatever a
    // user names a correction is read back.
    static constexpr std::size_t MaxTitleBytes = 4095;
    // The bytes the title (UTF-8) takes in the file, its mark included.
    static std::size_t storedTitleBytes(std::string_view title);
    static bool titleFits(std::string_view title)
    {
        return storedTitleBytes(title) <= MaxTitleBytes;
    }

    CameraCropData();
    CameraCropData(const CameraCropData &other);
    CameraCropData(CameraCropData &&other) noexcept = default;
    CameraCropData &operator=(const CameraCropData &other);
    CameraCropData &operator=(CameraCropData &&other) noexcept = default;
    ~CameraCropData() = default;

    AnchorQuad expect;
    AnchorQuad actual;
    std::string title;
    double height = 0.0;
};

// The whole calibration of the USB camera, stored in "cameraParameter.json". Copies clone
// every matrix.
class CameraCorrectData
{
public:
    // A calibration file takes a few KB, one with a hundred crop corrections about 100 KB; a
    // file beyond this is refused unread, and save() refuses to write one, so that no file
    // the program wrote is ever refused.
    static constexpr std::int64_t MaxFileBytes = 1024 * 1024;
    // How many crop corrections the calibration page lets the user make. That many, each with
    // the longest title of the most bytes when written and both quads, fit the file beside the
    // grids the grid page makes, so that no name the user gives is refused for the file's size.
    // A file may hold more; the page then adds none.
    static constexpr int MaxCropCount = 100;

    // What the last load() found.
    enum class LoadStatus {
        Loaded,
        CannotOpen,
        TooLarge,    // beyond MaxFileBytes
        Invalid,     // no calibration, or values out of bounds
        OutOfMemory, // the file may be sound; there was not enough memory to read it
    };

    CameraPropertyData &cameraPropertyData() { return m_propertyData; }
    UndistortData &undistortData() { return m_undistortData; }
    std::vector<CameraCropData> &cropDataList() { return m_cropDataList; }

    // The active index, first brought into range of the list (-1 for an empty list).
    int cropDataActiveIndex();
    // Stored unchecked; reading brings it into range.
    void setCropDataActiveIndex(int index);
    // A copy of the active correction; a default one when the list is empty.
    CameraCropData activeCropData();

    // What the last save() or check() found.
    enum class SaveStatus {
        Saved,
        TitleTooLong,  // a crop title beyond CameraCropData::MaxTitleBytes
        TitleHoldsNul, // a crop title holding U+0000, which the file format ends a text at
        TooLarge,      // the file would be larger than MaxFileBytes
        InvalidValues, // values beyond what the reader takes, such as coordinates near infinity
        CannotWrite,   // the file could not be written; the one there is kept
        OutOfMemory,
    };

    // Writes the whole record; false when the file cannot be written or the record would not
    // be read back: a title beyond its bound or holding U+0000, or a file larger than MaxFileBytes
    // (a file read within it can hold more than that written out: its numbers short, its crop
    // corrections empty). A refused or failed save leaves the file as it was; lastSaveStatus()
    // tells why.
    bool save(const std::string &path) const;
    // What save() would find short of writing the file, for a change to be refused before it
    // is made.
    SaveStatus check() const;
    SaveStatus lastSaveStatus() const { return m_saveStatus; }
    // The text save() writes; empty when the writer refuses the record.
    std::string toText() const;
    // Whether the list may take one more crop correction: fewer than MaxCropCount, and room in
    // the file for one with the longest title whatever the rest of the record holds.
    bool canAddCrop() const;
    // Replaces the stored members from the file. A file that cannot be opened or read, that is
    // larger than MaxFileBytes, or whose values are out of bounds or of the wrong shape, gives
    // false and leaves the record as it was, and so does a lack of memory; lastLoadStatus()
    // tells which. The derived grid maps are dropped, to be rebuilt from what was read.
    bool load(const std::string &path);
    LoadStatus lastLoadStatus() const { return m_loadStatus; }

private:
    LoadStatus readFile(const std::string &path);
    // Fills this record, a new one, from the text of a file; `path` only names it in messages.
    LoadStatus parse(const QByteArray &content, const std::string &path);
    SaveStatus writeText(std::string &text) const;

    CameraPropertyData m_propertyData;
    UndistortData m_undistortData;
    std::vector<CameraCropData> m_cropDataList;
    int m_cropDataActiveIndex = 0;
    LoadStatus m_loadStatus = LoadStatus::Loaded;
    mutable SaveStatus m_saveStatus = SaveStatus::Saved;
};

// Element writers and readers, so that cv::FileStorage stores these like built-in types. A
// reader copies the default for an absent node; a key missing from a present node takes the
// default of its value type.
void write(cv::FileStorage &fs, const std::string &name, const UndistortData::Grid &grid);
void write(cv::FileStorage &fs, const std::string &name, const CameraCropData &crop);
void write(cv::FileStorage &fs, const std::string &name, const CameraPropertyData &property);
void read(const cv::FileNode &node, UndistortData::Grid &grid,
          const UndistortData::Grid &defaultValue);
void read(const cv::FileNode &node, CameraCropData &crop, const CameraCropData &defaultValue);
void read(const cv::FileNode &node, CameraPropertyData &property,
          const CameraPropertyData &defaultValue);
