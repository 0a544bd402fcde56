#include "cameracorrectdata.h"

#include <svg/regularfile.h>

#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

namespace {

// Bounds of what a calibration file may ask for. They are far above any real camera and grid
// and keep a damaged or hostile file from driving huge allocations.
constexpr int MaxGridCount = 200;    // crossings per row, rows
constexpr int MaxGridLength = 32000; // margin, scale and the crop image's sides, in pixels
constexpr std::int64_t MaxCropPixels = 40'000'000;
constexpr int MaxImageSide = 16384; // calibration picture, pixels per side
constexpr std::int64_t MaxImagePixels = 50'000'000;
constexpr int MaxCropEntries = 10000;
// The file nests five levels deep (record, crop list, entry, matrix, its data). The library's
// reader takes one call per level, so a few hundred thousand brackets would overflow the stack.
constexpr int MaxNesting = 64;

// The writer takes a text value that starts and ends with the same quote character for one
// that is already quoted and writes it without quotes, which loses the quotes or (with single
// quotes) makes the whole file unreadable; and the reader takes text that begins with
// "$base64$" for encoded data, which makes the whole file unreadable too. Such titles are
// written behind this prefix and read back without it.
constexpr char TitleEscape = '\x1b';
constexpr char Base64Mark[] = "$base64$";

bool needsEscape(std::string_view text)
{
    if (text.empty())
        return false;
    const char first = text.front();
    return first == TitleEscape || ((first == '"' || first == '\'') && text.back() == first)
           || text.starts_with(Base64Mark);
}

// Thrown by the readers for a value that is present but unusable; load() turns it into false.
struct BadValue
{};

// Where the text after an opening quote ends, as the library's JSON reader ends it, or null
// where the reader would stop with an error or this scan cannot tell what it would do.
// A key ends at the next quote: the reader knows no escapes in keys, and on a byte below a
// space it stops. A backslash in a key, which a writer may have meant as an escape, is refused.
const char *keyEnd(const char *p, const char *end)
{
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            return p + 1;
        if (c < 0x20 || c == '\\')
            return nullptr;
    }
    return nullptr;
}

// A text value knows the escapes \\ \" \' \n \r \t \b \f and may not hold a line break; the
// reader stops at any other escape.
const char *textEnd(const char *p, const char *end)
{
    for (; p != end; ++p) {
        switch (*p) {
        case '"':
            return p + 1;
        case '\n':
        case '\r':
            return nullptr;
        case '\\':
            if (p + 1 == end)
                return nullptr;
            switch (p[1]) {
            case '\\':
            case '"':
            case '\'':
            case 'n':
            case 'r':
            case 't':
            case 'b':
            case 'f':
                ++p;
                break;
            default:
                return nullptr;
            }
            break;
        default:
            break;
        }
    }
    return nullptr;
}

// Whether the library's reader, given this text, goes no more than maxDepth arrays and
// objects deep. The reader takes one call per level and has no limit of its own, so the text
// is read here as that reader reads it, and whatever could make the two disagree is refused:
// - The library picks its reader by the first bytes, whatever format is asked for: "%YAML"
//   and "<?xml" reach readers of other languages. Only a "{", after a UTF-8 byte order mark,
//   reaches the JSON reader.
// - A carriage return between values makes the reader drop the rest of its line.
// - "//" runs to a line break, "/*" to the next "*/"; any other "/" stops the reader.
// - Keys and text values end differently (keyEnd, textEnd), so which one a quote opens
//   follows from the bracket it stands in and what precedes it; a quote anywhere else is
//   refused.
// - A text value that begins with "$base64$" is decoded across lines; such text is refused.
// - The reader stops after the outermost object: what follows it is never read.
// A zero byte, which ends the text for the reader, is refused too.
bool nestingWithin(const QByteArray &text, int maxDepth)
{
    const char *p = text.constData();
    const char *const end = p + text.size();
    if (std::memchr(p, '\0', size_t(text.size())))
        return false;
    if (text.startsWith("\xEF\xBB\xBF"))
        p += 3;
    if (p == end || *p != '{')
        return false;

    enum class Open : char { Object, Array };
    std::vector<Open> levels;
    // The last of '{', '[', ',' and ':' met, or 'v' after a key or value.
    char previous = '\0';
    while (p != end) {
        const char c = *p;
        switch (c) {
        case ' ':
        case '\t':
        case '\n':
            ++p;
            break;
        case '\r': {
            const void *lineEnd = std::memchr(p, '\n', size_t(end - p));
            p = lineEnd ? static_cast<const char *>(lineEnd) + 1 : end;
            break;
        }
        case '/':
            if (end - p >= 2 && p[1] == '/') {
                p += 2;
                while (p != end && *p != '\n' && *p != '\r')
                    ++p;
            } else if (end - p >= 2 && p[1] == '*') {
                static const QByteArrayView Close("*/");
                const qsizetype at = QByteArrayView(p + 2, end - p - 2).indexOf(Close);
                if (at < 0)
                    return false;
                p += 2 + at + 2;
            } else {
                return false;
            }
            break;
        case '{':
        case '[':
            if (levels.size() >= size_t(maxDepth))
                return false;
            levels.push_back(c == '{' ? Open::Object : Open::Array);
            previous = c;
            ++p;
            break;
        case '}':
        case ']':
            if (levels.empty() || levels.back() != (c == '}' ? Open::Object : Open::Array))
                return false;
            levels.pop_back();
            if (levels.empty())
                return true;
            previous = 'v';
            ++p;
            break;
        case ',':
        case ':':
            previous = c;
            ++p;
            break;
        case '"': {
            const bool inObject = levels.back() == Open::Object;
            const bool key = inObject && (previous == '{' || previous == ',');
            const bool value = inObject ? previous == ':' : (previous == '[' || previous == ',');
            if (!key && !value)
                return false;
            ++p;
            if (QByteArrayView(p, end - p).startsWith(Base64Mark))
                return false;
            p = key ? keyEnd(p, end) : textEnd(p, end);
            if (!p)
                return false;
            previous = 'v';
            break;
        }
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            previous = 'v';
            ++p;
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
    if (text.size() > CameraCropData::MaxTitleBytes)
        throw BadValue();
    if (!text.empty() && text.front() == TitleEscape)
        text.erase(0, 1);
    // What could not be written back is not taken either: a title without the mark it needs.
    if (!CameraCropData::titleFits(text))
        throw BadValue();
    return text;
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

std::size_t CameraCropData::storedTitleBytes(std::string_view title)
{
    return title.size() + (needsEscape(title) ? 1 : 0);
}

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

std::string CameraCorrectData::toText() const
{
    std::string text;
    return writeText(text) == SaveStatus::Saved ? text : std::string();
}

CameraCorrectData::SaveStatus CameraCorrectData::writeText(std::string &text) const
{
    // Checked here rather than left to the library, whose writer takes a longer text than its
    // reader does.
    for (const CameraCropData &crop : m_cropDataList) {
        if (!CameraCropData::titleFits(crop.title))
            return SaveStatus::TitleTooLong;
        // The library writes the text up to it, and the name would come back cut.
        if (crop.title.find('\0') != std::string::npos)
            return SaveStatus::TitleHoldsNul;
    }
    try {
        cv::FileStorage fs(".json", cv::FileStorage::WRITE | cv::FileStorage::MEMORY, "");
        if (!fs.isOpened())
            return SaveStatus::CannotWrite;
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
        return e.code == cv::Error::StsNoMem ? SaveStatus::OutOfMemory : SaveStatus::CannotWrite;
    } catch (const std::bad_alloc &) {
        return SaveStatus::OutOfMemory;
    }
    if (text.empty())
        return SaveStatus::CannotWrite;
    // Never a file that load() would refuse: it is read back as load() reads it.
    if (std::int64_t(text.size()) > MaxFileBytes)
        return SaveStatus::TooLarge;
    try {
        CameraCorrectData back;
        switch (back.parse(QByteArray::fromStdString(text), "(to be written)")) {
        case LoadStatus::Loaded:
            return SaveStatus::Saved;
        case LoadStatus::OutOfMemory:
            return SaveStatus::OutOfMemory;
        default:
            return SaveStatus::InvalidValues;
        }
    } catch (const std::bad_alloc &) {
        return SaveStatus::OutOfMemory;
    }
}

CameraCorrectData::SaveStatus CameraCorrectData::check() const
{
    std::string text;
    m_saveStatus = writeText(text);
    return m_saveStatus;
}

bool CameraCorrectData::save(const std::string &path) const
{
    // Written to memory first, so that a failure half way never leaves a damaged file.
    std::string text;
    m_saveStatus = writeText(text);
    if (m_saveStatus != SaveStatus::Saved) {
        if (m_saveStatus == SaveStatus::TooLarge || m_saveStatus == SaveStatus::TitleTooLong
            || m_saveStatus == SaveStatus::TitleHoldsNul)
            std::cout << "[CameraCorrectData] refused to save:" << path << std::endl;
        return false;
    }

    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        m_saveStatus = SaveStatus::CannotWrite;
        return false;
    }
    return true;
}

namespace {

// The most bytes one crop correction adds to the file: the longest title of characters the
// writer escapes, each number at its longest, both quads.
std::int64_t cropEntryBytes()
{
    CameraCropData crop;
    // Quotes at both ends want the mark as well.
    crop.title.assign(CameraCropData::MaxTitleBytes - 1, '"');
    crop.height = -1.2345678901234567e-300;
    const cv::Point2d corner(-1.2345678901234567e-300, -1.2345678901234567e-300);
    crop.expect.setPoints(corner, corner, corner, corner);
    crop.actual.setPoints(corner, corner, corner, corner);
    CameraCorrectData one;
    one.cropDataList().push_back(crop);
    CameraCorrectData two = one;
    two.cropDataList().push_back(crop);
    const std::int64_t bytes
            = std::int64_t(two.toText().size()) - std::int64_t(one.toText().size());
    // Should the writer ever refuse it, no correction can be added at all.
    return bytes > 0 ? bytes : CameraCorrectData::MaxFileBytes + 1;
}

} // namespace

bool CameraCorrectData::canAddCrop() const
{
    if (m_cropDataList.size() >= size_t(MaxCropCount))
        return false;
    static const std::int64_t entryBytes = cropEntryBytes();
    std::string text;
    if (writeText(text) != SaveStatus::Saved)
        return false;
    return std::int64_t(text.size()) + entryBytes <= MaxFileBytes;
}

bool CameraCorrectData::load(const std::string &path)
{
    m_loadStatus = readFile(path);
    return m_loadStatus == LoadStatus::Loaded;
}

CameraCorrectData::LoadStatus CameraCorrectData::readFile(const std::string &path)
{
    try {
        // Read once, no further than the size it had when opened, and not at all beyond the
        // bound.
        qint64 tooLarge = -1;
        const std::optional<QByteArray> content = RegularFile::readWithin(
                QString::fromLocal8Bit(path.c_str()), MaxFileBytes, &tooLarge);
        if (tooLarge >= 0) {
            std::cout << "[CameraCorrectData] too large:" << path << std::endl;
            return LoadStatus::TooLarge;
        }
        if (!content) {
            std::cout << "[CameraCorrectData] cannot open:" << path << std::endl;
            return LoadStatus::CannotOpen;
        }
        CameraCorrectData read;
        const LoadStatus status = read.parse(*content, path);
        if (status == LoadStatus::Loaded) {
            m_propertyData = read.m_propertyData;
            m_undistortData = std::move(read.m_undistortData);
            m_cropDataList = std::move(read.m_cropDataList);
            m_cropDataActiveIndex = read.m_cropDataActiveIndex;
        }
        return status;
    } catch (const std::bad_alloc &) {
        std::cout << "[CameraCorrectData] not enough memory to read:" << path << std::endl;
        return LoadStatus::OutOfMemory;
    }
}

CameraCorrectData::LoadStatus CameraCorrectData::parse(const QByteArray &content,
                                                       const std::string &path)
{
    // Every step from here may allocate; a failed allocation says nothing about the file.
    try {
        if (content.size() > MaxFileBytes)
            return LoadStatus::TooLarge;
        if (!nestingWithin(content, MaxNesting)) {
            std::cout << "[CameraCorrectData] nested too deeply:" << path << std::endl;
            return LoadStatus::Invalid;
        }

        cv::FileStorage fs(content.toStdString(), cv::FileStorage::READ | cv::FileStorage::MEMORY
                                                          | cv::FileStorage::FORMAT_JSON);
        if (!fs.isOpened()) {
            std::cout << "[CameraCorrectData] cannot open:" << path << std::endl;
            return LoadStatus::Invalid;
        }
        const cv::FileNode root = fs.root();
        if (!root.isMap())
            return LoadStatus::Invalid;

        readPropertyChecked(fs["camera_property"], m_propertyData, CameraPropertyData());
        m_undistortData.imageSize = readImageSize(fs["image_size"]);

        const cv::FileNode list = fs["crop_data_list"];
        if (!list.empty()) {
            if (!list.isSeq() || list.size() > size_t(MaxCropEntries))
                return LoadStatus::Invalid;
            m_cropDataList.resize(list.size());
            // Indexing a sequence walks it from its start; the iterator takes each entry once.
            size_t i = 0;
            for (auto entry = list.begin(); entry != list.end() && i < m_cropDataList.size();
                 ++entry, ++i)
                readCropChecked(*entry, m_cropDataList[i], CameraCropData());
        }

        m_cropDataActiveIndex = readInt(fs["crop_data_active_index"]);
        UndistortData &undistort = m_undistortData;
        undistort.gridQuad = readPointMatrix(fs["grid_quad"], 2, 2);
        readGridChecked(fs["grid_data"], undistort.grid, UndistortData::Grid());
        const int gridRows = undistort.grid.row + 2;
        const int gridCols = undistort.grid.col + 2;
        undistort.expectGrid = readPointMatrix(fs["expect_grid"], gridRows, gridCols);
        undistort.actualGrid = readPointMatrix(fs["actual_grid"], gridRows, gridCols);
    } catch (const cv::Exception &e) {
        std::cout << e.what() << std::endl;
        // The library reports its own failed allocations this way.
        return e.code == cv::Error::StsNoMem ? LoadStatus::OutOfMemory : LoadStatus::Invalid;
    } catch (const BadValue &) {
        std::cout << "[CameraCorrectData] invalid values in:" << path << std::endl;
        return LoadStatus::Invalid;
    } catch (const std::bad_alloc &) {
        std::cout << "[CameraCorrectData] not enough memory to read:" << path << std::endl;
        return LoadStatus::OutOfMemory;
    }
    return LoadStatus::Loaded;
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
