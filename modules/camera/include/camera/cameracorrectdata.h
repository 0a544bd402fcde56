#pragma once

#include "anchorquad.h"
#include "undistortdata.h"

#include <opencv2/core/persistence.hpp>

#include <cstdint>
#include <string>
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

    // Writes the whole record; false when the file cannot be written or would be larger than
    // MaxFileBytes (a file read within it can hold more than that written out: its numbers
    // short, its crop corrections empty).
    bool save(const std::string &path) const;
    // The text save() writes; empty when the writer refuses the record.
    std::string toText() const;
    // Replaces the stored members from the file. A file that cannot be opened or read, that is
    // larger than MaxFileBytes, or whose values are out of bounds or of the wrong shape, gives
    // false and leaves the record as it was, and so does a lack of memory; lastLoadStatus()
    // tells which. The derived grid maps are dropped, to be rebuilt from what was read.
    bool load(const std::string &path);
    LoadStatus lastLoadStatus() const { return m_loadStatus; }

private:
    LoadStatus readFile(const std::string &path);

    CameraPropertyData m_propertyData;
    UndistortData m_undistortData;
    std::vector<CameraCropData> m_cropDataList;
    int m_cropDataActiveIndex = 0;
    LoadStatus m_loadStatus = LoadStatus::Loaded;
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
