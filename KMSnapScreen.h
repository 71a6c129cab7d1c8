// Stand-in of the screen snapshot for the browser: set-up and release do
// nothing until the snapshot itself is built here.
#pragma once

namespace km {
namespace KMSnapScreen {

void Init();
void Release();

}  // namespace KMSnapScreen
}  // namespace km
