/*
 * Provides the library used when there is none: each call here returns the nonzero code 1 and
 * writes no output, so a board search ends at open().
 */
#include "controllerlibrary.h"

namespace {

class AbsentControllerLibrary final : public ControllerLibrary
{
public:
    quint16 setCardType1(int) override { return 1; }
    quint16 open(int, int, const char *) override { return 1; }
    quint16 close() override { return 1; }
    quint16 uploadVendorPara() override { return 1; }
    quint16 getMachinePara(int, double *) override { return 1; }
    quint16 getManiboardVer(char *) override { return 1; }
};

} // namespace

std::shared_ptr<ControllerLibrary> ControllerLibrary::absent()
{
    return std::make_shared<AbsentControllerLibrary>();
}
