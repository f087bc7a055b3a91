/*
 * Builds the ticket list's view parameters from the display font's, with the list's control id.
 */
#include "shell/ListFont.h"

#include "shell/Ids.h"
#include "widgets/DisplayFont.h"

namespace DorvexMobile {

dvx::ListViewParams TicketListParams() {
    dvx::ListViewParams params = DisplayFontParams();
    params.controlId = Control::TicketList;
    return params;
}

}  // namespace DorvexMobile
