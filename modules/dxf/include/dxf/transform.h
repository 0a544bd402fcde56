#pragma once

namespace dxf {

// The placement one INSERT gives the entities of its block: scale, then turn counter-clockwise
// by rotation degrees, then move by (x, y); an extrusionZ of exactly -1 mirrors x last.
struct Transform
{
    double x = 0;
    double y = 0;
    double scaleX = 1;
    double scaleY = 1;
    double scaleZ = 1;
    double extrusionX = 0;
    double extrusionY = 0;
    double extrusionZ = 0;
    double rotation = 0;

    friend bool operator==(const Transform &, const Transform &) = default;
};

} // namespace dxf
