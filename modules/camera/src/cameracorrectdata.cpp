#include "cameracorrectdata.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

namespace {

// Bounds of what a calibration file may ask for. They are far above any real camera and grid
// and keep a damaged or hostile file from driving huge allocations.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
constexpr int MaxGridCount = 200;    // crossings per row, rows
constexpr int MaxGridLength = 32000; // margin, scale and the crop image's sides, in pixels
constexpr std::int64_t MaxCropPixels = 40'000'000;
constexpr int MaxImageSide = 16384; // calibration picture, pixels per side
constexpr std::int64_t MaxImagePixels = 50'000'000;
constexpr int MaxCropEntries = 10000;
constexpr std::size_t MaxTitleBytes = 4000; // the writer refuses longer text values
// The file nests five levels deep (record, crop list, entry, matrix, its data). The library's
// reader takes one call per level, so a few hundred thousand brackets would overflow the stack.
constexpr int MaxNesting = 64;

// The writer takes a text value that starts and ends with the same quote character for one
// that is already quoted and writes it without quotes, which loses the quotes or (with single
// quotes) makes the whole file unreadable. Such titles are written behind this prefix and read
// back without it.
constexpr char TitleEscape = '\x1b';

// Thrown by the readers for a value that is present but unusable; load() turns it into false.
struct BadValue
{};

// Whether no array or object of the JSON text lies more than maxDepth levels deep, counted
// as the library's reader walks it: brackets in strings and comments ("//" to the line end,
// "/* */") are text, and a backslash in a string takes the next character with it. The reader
// refuses a line break inside a string, so a string is taken to end there at the latest; a text
// with a zero byte, which the reader never takes, is refused at once. Where this scan and the
// reader could disagree, the scan counts more levels, not fewer.
bool nestingWithin(const QByteArray &text, int maxDepth)
{
    enum class State { Structure, String, LineComment, BlockComment };
    State state = State::Structure;
    int depth = 0;
    const char *const end = text.constData() + text.size();
    for (const char *p = text.constData(); p != end; ++p) {
        const char c = *p;
        if (c == '\0')
            return false;
        const char next = p + 1 != end ? p[1] : '\0';
        switch (state) {
        case State::Structure:
            if (c == '"') {
                state = State::String;
            } else if (c == '/' && (next == '/' || next == '*')) {
                state = next == '/' ? State::LineComment : State::BlockComment;
                ++p;
            } else if (c == '[' || c == '{') {
                if (++depth > maxDepth)
                    return false;
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            break;
        case State::String:
            if (c == '\\' && next != '\n' && next != '\r' && next != '\0')
                ++p;
            else if (c == '"' || c == '\n' || c == '\r')
                state = State::Structure;
            break;
        case State::LineComment:
            if (c == '\n' || c == '\r')
                state = State::Structure;
            break;
        case State::BlockComment:
            if (c == '*' && next == '/') {
                state = State::Structure;
                ++p;
            }
            break;
        }
    }
    return true;
}

bool absent(const cv::FileNode &node)
{
    return node.empty() || node.isNone();
}

int readInt(const cv::FileNode &node)
{
    if (absent(node))
        return 0;
    if (node.isInt())
        return static_cast<int>(node);
    if (node.isReal()) {
        const double value = static_cast<double>(node);
        if (std::isfinite(value) && value >= std::numeric_limits<int>::min()
            && value <= std::numeric_limits<int>::max())
            return static_cast<int>(std::lround(value));
    }
    throw BadValue();
}

double readReal(const cv::FileNode &node)
{
    if (absent(node))
        return 0.0;
    if (node.isInt() || node.isReal()) {
        const double value = static_cast<double>(node);
        if (std::isfinite(value))
            return value;
    }
    throw BadValue();
}

std::string readText(const cv::FileNode &node)
{
    if (absent(node))
        return {};
    if (!node.isString())
        throw BadValue();
    std::string text = static_cast<std::string>(node);
    if (text.size() > MaxTitleBytes + 1)
        throw BadValue();
    if (!text.empty() && text.front() == TitleEscape)
        text.erase(0, 1);
    return text;
}

bool needsEscape(const std::string &text)
{
    if (text.empty())
        return false;
    const char first = text.front();
    return first == TitleEscape || ((first == '"' || first == '\'') && text.back() == first);
}

bool allFinite(const cv::Mat &matrix)
{
    return matrix.empty() || cv::checkRange(matrix, true, nullptr, -1e15, 1e15);
}

// Reads a matrix of (x, y) doubles after checking, from the node alone, that its shape is one
// the record can hold: the reader would otherwise allocate whatever the file declares.
// rows and cols < 0 accept any shape within the bounds; an absent or empty matrix reads as an
// empty one.
cv::Mat readPointMatrix(const cv::FileNode &node, int rows, int cols)
{
    if (absent(node))
        return AnchorQuad::emptyQuad();
    if (!node.isMap())
        throw BadValue();
    const cv::FileNode rowsNode = node["rows"];
    const cv::FileNode colsNode = node["cols"];
    const cv::FileNode dataNode = node["data"];
    if (!rowsNode.isInt() || !colsNode.isInt())
        throw BadValue();
    const int fileRows = static_cast<int>(rowsNode);
    const int fileCols = static_cast<int>(colsNode);
    if (fileRows < 0 || fileCols < 0)
        throw BadValue();
    if (fileRows == 0 || fileCols == 0)
        return AnchorQuad::emptyQuad();
    if (fileRows > MaxGridCount + 2 || fileCols > MaxGridCount + 2)
        throw BadValue();
    if ((rows >= 0 && fileRows != rows) || (cols >= 0 && fileCols != cols))
        throw BadValue();
    if (static_cast<std::string>(node["dt"]) != "2d" || !dataNode.isSeq()
        || dataNode.size() != static_cast<size_t>(fileRows) * fileCols * 2)
        throw BadValue();
    cv::Mat matrix;
    cv::read(node, matrix, AnchorQuad::emptyQuad());
    if (matrix.rows != fileRows || matrix.cols != fileCols || matrix.type() != CV_64FC2
        || !allFinite(matrix))
        throw BadValue();
    return matrix;
}

void checkGrid(const UndistortData::Grid &grid)
{
    const auto inRange = [](std::int64_t value, std::int64_t low, std::int64_t high) {
        return value >= low && value <= high;
    };
    if (!inRange(grid.col, 0, MaxGridCount) || !inRange(grid.row, 0, MaxGridCount)
        || !inRange(grid.margin, 0, MaxGridLength) || !inRange(grid.scale, 0, MaxGridLength))
        throw BadValue();
    const std::int64_t width = std::int64_t(grid.scale) * (grid.col - 1) + 2 * grid.margin;
    const std::int64_t height = std::int64_t(grid.scale) * (grid.row - 1) + 2 * grid.margin;
    if (!inRange(width, -MaxGridLength, MaxGridLength)
        || !inRange(height, -MaxGridLength, MaxGridLength) || width * height > MaxCropPixels)
        throw BadValue();
}

cv::Size readImageSize(const cv::FileNode &node)
{
    if (!node.isSeq() || node.size() != 2)
        return {0, 0};
    const cv::FileNode w = node[0];
    const cv::FileNode h = node[1];
    if (!(w.isInt() || w.isReal()) || !(h.isInt() || h.isReal()))
        return {0, 0};
    const cv::Size size(readInt(w), readInt(h));
    if (size.width < 0 || size.height < 0 || size.width > MaxImageSide || size.height > MaxImageSide
        || std::int64_t(size.width) * size.height > MaxImagePixels)
        throw BadValue();
    return size;
}

void readCropChecked(const cv::FileNode &node, CameraCropData &crop,
                     const CameraCropData &defaultValue)
{
    if (absent(node)) {
        crop = defaultValue;
        return;
    }
    if (!node.isMap())
        throw BadValue();
    crop.title = readText(node["title"]);
    crop.height = readReal(node["height"]);
    crop.expect = readPointMatrix(node["expect"], 2, 2);
    crop.actual = readPointMatrix(node["actual"], 2, 2);
}

void readGridChecked(const cv::FileNode &node, UndistortData::Grid &grid,
                     const UndistortData::Grid &defaultValue)
{
    if (absent(node)) {
        grid = defaultValue;
        return;
    }
    if (!node.isMap())
        throw BadValue();
    grid.col = readInt(node["col"]);
    grid.row = readInt(node["row"]);
    grid.margin = readInt(node["margin"]);
    grid.scale = readInt(node["scale"]);
    checkGrid(grid);
}

void readPropertyChecked(const cv::FileNode &node, CameraPropertyData &property,
                         const CameraPropertyData &defaultValue)
{
    if (absent(node)) {
        property = defaultValue;
        return;
    }
    if (!node.isMap())
        throw BadValue();
    property.exposure = readInt(node["exposure"]);
    property.isAutoExposure = readInt(node["isAutoExposure"]) != 0;
}

} // namespace

CameraCropData::CameraCropData() = default;

CameraCropData::CameraCropData(const CameraCropData &other)
    : expect(other.expect.clone())
    , actual(other.actual.clone())
    , title(other.title)
    , height(other.height)
{}

CameraCropData &CameraCropData::operator=(const CameraCropData &other)
{
    if (this != &other) {
        expect = other.expect.clone();
        actual = other.actual.clone();
        title = other.title;
        height = other.height;
    }
    return *this;
}

int CameraCorrectData::cropDataActiveIndex()
{
    const int count = static_cast<int>(m_cropDataList.size());
    if (m_cropDataActiveIndex < 0)
        m_cropDataActiveIndex = 0;
    else if (m_cropDataActiveIndex >= count)
        m_cropDataActiveIndex = count - 1;
    return m_cropDataActiveIndex;
}

void CameraCorrectData::setCropDataActiveIndex(int index)
{
    m_cropDataActiveIndex = index;
}

CameraCropData CameraCorrectData::activeCropData()
{
    if (m_cropDataList.empty())
        return CameraCropData();
    return m_cropDataList[static_cast<size_t>(cropDataActiveIndex())];
}

bool CameraCorrectData::save(const std::string &path) const
{
    std::string text;
    try {
        // Written to memory first, so that a failure half way never leaves a damaged file.
        cv::FileStorage fs(".json", cv::FileStorage::WRITE | cv::FileStorage::MEMORY, "");
        if (!fs.isOpened())
            return false;
        fs << "ver" << 1.1;
        write(fs, "camera_property", m_propertyData);
        fs << "image_size"
           << "[:" << m_undistortData.imageSize.width << m_undistortData.imageSize.height << "]";
        fs << "crop_data_list"
           << "[";
        for (const CameraCropData &crop : m_cropDataList)
            write(fs, std::string(), crop);
        fs << "]";
        fs << "crop_data_active_index" << m_cropDataActiveIndex;
        cv::write(fs, "grid_quad", static_cast<const cv::Mat &>(m_undistortData.gridQuad));
        write(fs, "grid_data", m_undistortData.grid);
        cv::write(fs, "expect_grid", m_undistortData.expectGrid);
        cv::write(fs, "actual_grid", m_undistortData.actualGrid);
        text = fs.releaseAndGetString();
    } catch (const cv::Exception &e) {
        std::cout << e.what() << std::endl;
        return false;
    }

    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return false;
    return file.commit();
}

bool CameraCorrectData::load(const std::string &path)
{
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "[CameraCorrectData] cannot open:" << path << std::endl;
        return false;
    }
    if (file.size() > MaxFileBytes)
        return false;
    const QByteArray content = file.readAll();
    file.close();
    if (!nestingWithin(content, MaxNesting)) {
        std::cout << "[CameraCorrectData] nested too deeply:" << path << std::endl;
        return false;
    }

    CameraPropertyData property;
    UndistortData undistort;
    std::vector<CameraCropData> cropList;
    int activeIndex = 0;
    try {
        cv::FileStorage fs(content.toStdString(), cv::FileStorage::READ | cv::FileStorage::MEMORY
                                                          | cv::FileStorage::FORMAT_JSON);
        if (!fs.isOpened()) {
            std::cout << "[CameraCorrectData] cannot open:" << path << std::endl;
            return false;
        }
        const cv::FileNode root = fs.root();
        if (!root.isMap())
            return false;

        readPropertyChecked(fs["camera_property"], property, CameraPropertyData());
        undistort.imageSize = readImageSize(fs["image_size"]);

        const cv::FileNode list = fs["crop_data_list"];
        if (!list.empty()) {
            if (!list.isSeq() || list.size() > size_t(MaxCropEntries))
                return false;
            cropList.resize(list.size());
            // Indexing a sequence walks it from its start; the iterator takes each entry once.
            size_t i = 0;
            for (auto entry = list.begin(); entry != list.end() && i < cropList.size();
                 ++entry, ++i)
                readCropChecked(*entry, cropList[i], CameraCropData());
        }

        activeIndex = readInt(fs["crop_data_active_index"]);
        undistort.gridQuad = readPointMatrix(fs["grid_quad"], 2, 2);
        readGridChecked(fs["grid_data"], undistort.grid, UndistortData::Grid());
        const int gridRows = undistort.grid.row + 2;
        const int gridCols = undistort.grid.col + 2;
        undistort.expectGrid = readPointMatrix(fs["expect_grid"], gridRows, gridCols);
        undistort.actualGrid = readPointMatrix(fs["actual_grid"], gridRows, gridCols);
    } catch (const cv::Exception &e) {
        std::cout << e.what() << std::endl;
        return false;
    } catch (const BadValue &) {
        std::cout << "[CameraCorrectData] invalid values in:" << path << std::endl;
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }

    m_propertyData = property;
    m_undistortData = std::move(undistort);
    m_cropDataList = std::move(cropList);
    m_cropDataActiveIndex = activeIndex;
    return true;
}

void write(cv::FileStorage &fs, const std::string &name, const UndistortData::Grid &grid)
{
    fs.startWriteStruct(name, cv::FileNode::MAP);
    fs << "col" << grid.col << "row" << grid.row << "margin" << grid.margin << "scale"
       << grid.scale;
    fs.endWriteStruct();
}

void write(cv::FileStorage &fs, const std::string &name, const CameraCropData &crop)
{
    fs.startWriteStruct(name, cv::FileNode::MAP);
    const std::string title = needsEscape(crop.title) ? TitleEscape + crop.title : crop.title;
    // Through the function, not the stream operator, which would take a leading bracket for
    // the start of a structure.
    cv::write(fs, "title", title);
    fs << "height" << crop.height;
    cv::write(fs, "expect", static_cast<const cv::Mat &>(crop.expect));
    cv::write(fs, "actual", static_cast<const cv::Mat &>(crop.actual));
    fs.endWriteStruct();
}

void write(cv::FileStorage &fs, const std::string &name, const CameraPropertyData &property)
{
    fs.startWriteStruct(name, cv::FileNode::MAP);
    fs << "isAutoExposure" << (property.isAutoExposure ? 1 : 0) << "exposure" << property.exposure;
    fs.endWriteStruct();
}

// A value the record cannot hold reads as the default, as an absent one does.
void read(const cv::FileNode &node, UndistortData::Grid &grid,
          const UndistortData::Grid &defaultValue)
{
    try {
        readGridChecked(node, grid, defaultValue);
    } catch (const BadValue &) {
        grid = defaultValue;
    }
}

void read(const cv::FileNode &node, CameraCropData &crop, const CameraCropData &defaultValue)
{
    try {
        readCropChecked(node, crop, defaultValue);
    } catch (const BadValue &) {
        crop = defaultValue;
    }
}

void read(const cv::FileNode &node, CameraPropertyData &property,
          const CameraPropertyData &defaultValue)
{
    try {
        readPropertyChecked(node, property, defaultValue);
    } catch (const BadValue &) {
        property = defaultValue;
    }
}
