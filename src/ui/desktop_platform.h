// The desktop's clipboard, file dialogs, URL opening and sharing, made the process instances.
#pragma once

namespace qv {

void installDesktopPlatform();

} // namespace qv
