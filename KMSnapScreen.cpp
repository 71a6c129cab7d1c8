#include "KMSnapScreen.h"

namespace km {
namespace KMSnapScreen {

void Init() {}
void Release() {}

}  // namespace KMSnapScreen
}  // namespace km
