// The state container a widget works with, for code handed only a widget (a free function's
// context, a watcher's window): the container of the nearest screen that holds it (the widget
// itself included), else the process container.
//
//   const auto ask = containerOf(context).read(linkQuestionSeam);
#pragma once

class QWidget;

namespace qv {

class ProviderContainer;

ProviderContainer &containerOf(const QWidget *w);

} // namespace qv
