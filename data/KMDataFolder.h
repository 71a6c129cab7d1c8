// The folder of the captures, their records and the settings file.
#pragma once

namespace km {

constexpr const char DataFolder[] = "./storage/sd/data";

}  // namespace km
