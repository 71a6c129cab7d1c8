// Reading back what the screen shows (X11), for screenshots of the
// gallery and the tests of what the controls paint.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace km {

// The area of the screen as it is now, after everything the toolkit has
// drawn so far; an image without data when the screen cannot be read.
::wxImage GrabScreen(const wxRect& area);

}  // namespace km
