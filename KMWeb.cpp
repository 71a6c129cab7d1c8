#include "KMWeb.h"

namespace km {
namespace KMWeb {

bool Start() { return false; }
void Stop() {}
void Poll() {}

}  // namespace KMWeb
}  // namespace km
