/*
 * Holds the single definition of the default depth zones, ascending by depth.
 */
#include "presentation/draw/view_settings.h"

const std::array<ViewDepthZone, DRAW_DEFAULT_DEPTH_ZONES> DRAW_DEFAULT_ZONES = {
    {{0.0, 31}, {5.0, 30}, {10.0, 29}, {20.0, 28}}};
