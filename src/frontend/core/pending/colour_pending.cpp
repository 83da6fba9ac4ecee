// Stand-ins for colour/ (colour controls, colour table, colour editors) until it is built.
#include "core/front_end_windows.h"

void ColorbarSelectorRaise(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void ColorControlMsg(const unsigned char*, int32_t) {}
void ScaleEditMsgScale(const unsigned char*, int32_t) {}
void MsgNew(const unsigned char*, int32_t) {}
int ColorEditorInit(QWidget*, const std::string&) {
    return 1;
}
void ShareColorsSelectorInit(QWidget*, const std::string&) {}
void ColorbarSelectorInit(QWidget*, const std::string&) {}
void ResColorEditorInit(QWidget*, const std::string&) {}
void ResColorRaise() {}

#include "core/layout_expectations.h"
std::vector<ExpectedLayout> ColourLayouts() {
    return {};
}
