#include "app/ExitDialogLink.h"

ExitDialogLinkSet& ExitDialogLinks() {
    static ExitDialogLinkSet links;
    return links;
}
