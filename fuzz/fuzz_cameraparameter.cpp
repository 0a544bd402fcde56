// The camera calibration file reader on arbitrary bytes: a file is either refused, leaving the
// record as it was, or read into a record that saves and reads back, and whose grid maps build
// or are refused without a crash.
#include "fuzzsupport.h"

#include <camera/cameracorrectdata.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <iostream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    runOnSmallStack([&] {
        static QTemporaryDir dir;
        static const std::string path
                = dir.filePath("cameraParameter.json").toLocal8Bit().toStdString();
        static const std::string again = dir.filePath("again.json").toLocal8Bit().toStdString();
        {
            QFile file(QString::fromLocal8Bit(path.c_str()));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            file.write(fuzzInput(data, size));
        }

        // The reader reports on standard output; keep the run quiet.
        std::ostringstream sink;
        std::streambuf *previous = std::cout.rdbuf(sink.rdbuf());
        CameraCorrectData record;
        if (record.load(path)) {
            Q_UNUSED(record.activeCropData());
            // Saved unless written out it would pass the file bound (short numbers and empty
            // entries grow when written): what the reader took, the writer takes, and what is
            // saved reads back.
            const bool saved = record.save(again);
            if (!saved && record.lastSaveStatus() != CameraCorrectData::SaveStatus::TooLarge)
                std::abort();
            CameraCorrectData reread;
            if (saved && !reread.load(again))
                std::abort();
            UndistortData &grid = record.undistortData();
            const cv::Size crop = grid.cropSize();
            // Large maps are valid but slow; the bounds themselves are tested elsewhere.
            if (double(crop.width) * crop.height < 1e6
                && double(grid.imageSize.width) * grid.imageSize.height < 1e6) {
                cv::Mat picture(48, 64, CV_8UC3, cv::Scalar::all(128));
                cv::Mat corrected;
                grid.correctDistortion(picture, corrected);
            }
        }
        std::cout.rdbuf(previous);
    });
    return 0;
}
