/*
 * Translates between the machine and laser enumerations, their stored words and their display
 * names, and gives each model's top speed. Two tables carry the data, and the enum value is the
 * row number, so a row's position matters as much as its content. Lookups by enum pass through a
 * range check that yields -1 for a bad value; lookups by text search the tables and fall back to
 * the first Tolvar model or laser. Which lasers and firmware kinds suit a model is decided by
 * switches, apart from the tables.
 */
#include "machineinfo.h"

#include <array>

namespace GrblName {
const QString GrblFirstString_PyrelleMini = QStringLiteral("PyrelleMini");
const QString GrblFirstString_PyrelleCo2 = QStringLiteral("PyrelleCo2");
const QString GrblFirstString_TolvarLaserMini = QStringLiteral("TolvarLaserMini");
const QString GrblFirstString_TolvarLaserCo2DS = QStringLiteral("TolvarLaserCo2DS");
const QString GrblFirstString_TolvarLaserCo2 = QStringLiteral("TolvarLaserCo2");
const QString GrblFirstString_TolvarLaserDS = QStringLiteral("TolvarLaserDS");
const QString GrblFirstString_NibbetLaser = QStringLiteral("NibbetLaser");
const QString GrblFirstString_NibbetLaserPro = QStringLiteral("NibbetLaserPro");
const QString GrblFirstString_Pellam = QStringLiteral("Pellam");
const QString GrblFirstString_Dunmore = QStringLiteral("Dunmore");
const QString GrblFirstString_OrrinA = QStringLiteral("OrrinA");
const QString GrblFirstString_OrrinB = QStringLiteral("OrrinB");
const QString GrblFirstString_OrrinC = QStringLiteral("OrrinC");
const QString GrblFirstString_OrrinD = QStringLiteral("OrrinD");
} // namespace GrblName

namespace {

// One machine model. Rows must stand in enum order, because getMachineType casts a row number
// straight back to MachineType.
struct ModelRow
{
    const QString *word; // a GrblName constant, so the stored word and the machine's word agree
    const char *displayName;
    int maxSpeed;
};

// Indexed by MachineType.
const std::array<ModelRow, 11> &models()
{
    static const std::array<ModelRow, 11> rows{{
            {&GrblName::GrblFirstString_TolvarLaserMini, "TOLVAR Laser Mini",
             TolvarLaserMini::MaxSpeed},
            {&GrblName::GrblFirstString_TolvarLaserCo2, "TOLVAR Laser CO2",
             TolvarLaserCO2::MaxSpeed},
            {&GrblName::GrblFirstString_TolvarLaserDS, "TOLVAR Laser DS", TolvarLaserDS::MaxSpeed},
            {&GrblName::GrblFirstString_NibbetLaser, "Nibbet Laser", NibbetLaser::MaxSpeed},
            {&GrblName::GrblFirstString_NibbetLaserPro, "Nibbet Laser Pro",
             NibbetLaserPro::MaxSpeed},
            {&GrblName::GrblFirstString_Pellam, "Pellam", Pellam::MaxSpeed},
            {&GrblName::GrblFirstString_Dunmore, "Dunmore", Dunmore::MaxSpeed},
            {&GrblName::GrblFirstString_OrrinA, "OrrinA", OrrinA::MaxSpeed},
            {&GrblName::GrblFirstString_OrrinB, "OrrinB", OrrinB::MaxSpeed},
            {&GrblName::GrblFirstString_OrrinC, "OrrinC", OrrinC::MaxSpeed},
            {&GrblName::GrblFirstString_OrrinD, "OrrinD", OrrinD::MaxSpeed},
    }};
    return rows;
}

struct LaserRow
{
    // The text getLaserName hands out and getLaserType looks for first; no two rows share one,
    // unlike displayName.
    const char *key;
    const char *displayName;
};

// Indexed by LaserType.
constexpr std::array<LaserRow, 13> Lasers{{
        {"TOLVAR_DL1_6W", "1.6W"},
        {"TOLVAR_DL3_5W", "3.5W"},
        {"TOLVAR_CO2L_TCO2", "TCO2"},
        {"TOLVAR_CO2L_KWM", "KWM"},
        {"NIBBET_DL1_6W", "1.6W"},
        {"NIBBET_DL3_5W", "3.5W"},
        {"NIBBETPRO_CO2_30W", "NBLP"},
        {"Pellam_20W", "20W"},
        {"Dunmore_CO2_80W", "Dunmore"},
        {"OrrinA_RFCO2_40W", "OrrinA"},
        {"OrrinB_CO2_80W", "OrrinB"},
        {"OrrinC_RFCO2_60W", "OrrinC"},
        {"OrrinD_RFCO2_80W", "OrrinD"},
}};

// The enumerations come from settings files and casts, so every lookup checks the range.
int modelIndex(MachineType type)
{
    const int index = static_cast<int>(type);
    // Eleven rows make 0 to 10 valid: a cast value of 11 or -3 gives -1 here, and the caller picks
    // its own fallback.
    return index >= 0 && index < int(models().size()) ? index : -1;
}

int laserIndex(LaserType type)
{
    const int index = static_cast<int>(type);
    return index >= 0 && index < int(Lasers.size()) ? index : -1;
}

} // namespace

namespace MachineInfo {

QString getMachineName(MachineType type)
{
    const int index = modelIndex(type);
    // A bad value reads row 0, so the caller gets the TolvarLaserMini word and not an empty
    // string.
    return *models()[index < 0 ? 0 : index].word;
}

QString getMachineDisplayName(MachineType type)
{
    const int index = modelIndex(type);
    return QString::fromLatin1(models()[index < 0 ? 0 : index].displayName);
}

QString getLaserName(LaserType type)
{
    const int index = laserIndex(type);
    return QString::fromLatin1(Lasers[index < 0 ? 0 : index].key);
}

QString getLaserDisplayName(LaserType type)
{
    const int index = laserIndex(type);
    // Here a bad value gives an empty string, where getLaserName would give the key of row 0.
    return index < 0 ? QString() : QString::fromLatin1(Lasers[index].displayName);
}

// Lists the lasers that fit a model. MachineMapping::fixedLaserType relies on the length: one
// entry means the laser is settled, two mean the user chooses.
QList<LaserType> getLaserTypeList(MachineType type)
{
    switch (type) {
    case MachineType::TolvarLaserMini:
        return {LaserType::TolvarDL1_6W, LaserType::TolvarDL3_5W};
    case MachineType::TolvarLaserCo2:
        return {LaserType::TolvarCO2L_TCO2};
    case MachineType::TolvarLaserDS:
        return {LaserType::TolvarCO2L_KWM};
    case MachineType::NibbetLaser:
        return {LaserType::NibbetDL1_6W, LaserType::NibbetDL3_5W};
    case MachineType::NibbetLaserPro:
        return {LaserType::NibbetProCO2_30W};
    case MachineType::Pellam:
        return {LaserType::Pellam_20W};
    case MachineType::Dunmore:
        return {LaserType::DunmoreCO2_80W};
    case MachineType::OrrinA:
        return {LaserType::OrrinARFCO2_40W};
    case MachineType::OrrinB:
        return {LaserType::OrrinBCO2_80W};
    case MachineType::OrrinC:
        return {LaserType::OrrinCRFCO2_60W};
    case MachineType::OrrinD:
        return {LaserType::OrrinDRFCO2_80W};
    }
    return {};
}

int getMaxSpeed(MachineType type)
{
    const int index = modelIndex(type);
    return index < 0 ? TolvarLaserMini::MaxSpeed : models()[index].maxSpeed;
}

MachineType getMachineType(const QString &text)
{
    // The stored words get a full pass before any display name is tried. "TolvarLaserDS" matches
    // row 2 in the first loop, "TOLVAR Laser DS" matches row 2 in the second; the comparison is
    // exact, so a change of case matches neither.
    const auto &rows = models();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (text == *rows[i].word)
            return static_cast<MachineType>(i);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (text == QLatin1String(rows[i].displayName))
            return static_cast<MachineType>(i);
    }
    // Unknown and empty text end here too, so the caller can't tell them from a real
    // TolvarLaserMini.
    return MachineType::TolvarLaserMini;
}

LaserType getLaserType(const QString &text, MachineType machine)
{
    // A key names one laser by itself, so the machine argument plays no part when this loop finds
    // a match.
    for (std::size_t i = 0; i < Lasers.size(); ++i) {
        if (text == QLatin1String(Lasers[i].key))
            return static_cast<LaserType>(i);
    }
    // Two lasers share each diode display name; the model tells them apart.
    const bool tolvarMini = machine == MachineType::TolvarLaserMini;
    // With "1.6W", TolvarLaserMini gives TolvarDL1_6W and any other machine gives NibbetDL1_6W.
    // This has to come before the display name loop, which would stop at row 0 for both.
    if (text == QLatin1String("1.6W"))
        return tolvarMini ? LaserType::TolvarDL1_6W : LaserType::NibbetDL1_6W;
    if (text == QLatin1String("3.5W"))
        return tolvarMini ? LaserType::TolvarDL3_5W : LaserType::NibbetDL3_5W;
    // The names still possible here belong to one row each, so the first match is the only one.
    for (std::size_t i = 0; i < Lasers.size(); ++i) {
        if (text == QLatin1String(Lasers[i].displayName))
            return static_cast<LaserType>(i);
    }
    return LaserType::TolvarDL1_6W;
}

// Tells whether a firmware kind may serve the chosen model. The relation is not one to one:
// TolvarLaserDS accepts TolvarLaserCo2 firmware, while NibbetLaser accepts its own kind alone. A
// machine value outside the cases matches no firmware.
bool isCorrectMachineType(MachineType machine, FirmType firm)
{
    switch (machine) {
    case MachineType::TolvarLaserMini:
        return firm == FirmType::PyrelleMini || firm == FirmType::TolvarLaserMini;
    case MachineType::TolvarLaserCo2:
    case MachineType::TolvarLaserDS:
        // The older CO2 machine and all CO2/DS controller kinds pass for either model.
        return firm == FirmType::PyrelleCo2 || firm == FirmType::TolvarLaserCo2
               || firm == FirmType::TolvarLaserDS || firm == FirmType::TolvarLaserCo2DS;
    case MachineType::NibbetLaser:
        return firm == FirmType::NibbetLaser;
    case MachineType::NibbetLaserPro:
        return firm == FirmType::NibbetLaserPro;
    case MachineType::Pellam:
        return firm == FirmType::Pellam;
    case MachineType::Dunmore:
        return firm == FirmType::Dunmore;
    case MachineType::OrrinA:
        return firm == FirmType::OrrinA;
    case MachineType::OrrinB:
        return firm == FirmType::OrrinB;
    case MachineType::OrrinC:
        return firm == FirmType::OrrinC;
    case MachineType::OrrinD:
        return firm == FirmType::OrrinD;
    }
    return false;
}

} // namespace MachineInfo
