#include "ui/INTERBASE.h"

#include "framework/ObjectList.h"

INTERBASE::INTERBASE() : OBJECT(false) {
    classId = ObjectClassId::kInterBase;
    layer = kInterBaseLayer;
}

int INTERBASE::OnMessage(int, intptr_t, intptr_t) {
    return 1;
}

void INTERBASE::OnMenuCommand(NameSpace_PopupMenu::InterPopupMenu*, int, int, const char*) {}

bool INTERBASE::CanOpenMenu(NameSpace_PopupMenu::InterPopupMenu*, int, int, int) {
    return true;
}
