#include "machinebehavior.h"

MachineBehavior::MachineBehavior(Device *device)
    : QObject(nullptr)
    , device(device)
{}

MachineBehavior::~MachineBehavior() = default;

void MachineBehavior::loadVenderSetting() {}

void MachineBehavior::setVenderSetting(VenderSetting) {}
