#include "KMNet.h"

namespace km {
namespace KMNet {

bool Start() { return true; }
bool Stop() { return true; }

}  // namespace KMNet
}  // namespace km
