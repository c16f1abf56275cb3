#pragma once
// What the running copy does with a later start on its data folder.
#include "platform/HandOver.h"

class QWidget;

namespace vornix {

// A plain start shows and raises the window; "最小化" leaves everything as it is.
HandOverReply AnswerHandOver(QWidget* window, const HandOverRequest& request);

}  // namespace vornix
