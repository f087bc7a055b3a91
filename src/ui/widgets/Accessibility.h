#pragma once

namespace DorvexMobile {

// Lets screen readers into the widgets that draw their own items: the post list's entries, the
// page strip's boxes and the section stack's sections. Once per process; the program and the
// widget tests call it before their first window.
void InstallAccessibility();

}  // namespace DorvexMobile
