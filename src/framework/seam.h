// A joint between areas: a function an area calls and a higher area serves. It is declared beside
// its caller as a holder of the state container whose value is empty ("not wired"), which the
// caller tolerates; src/app_wiring.cpp (appWiring) fills it for the application, and a test
// overrides it after the wiring like any holder (a later override wins).
//
//   inline const Seam<void(QWidget *context)> plazaOpenerSeam{QStringLiteral("plazaOpenerSeam")};
//   if (const auto open = container().read(plazaOpenerSeam))     // the caller
//       open(this);
//   plazaOpenerSeam.overrideWithValue([](QWidget *context) { openAlbumFolder(context, new PiazzaPage); })
//   refreshSeam.wire([](ProviderContainer &c) { return [&c] { c.invalidate(listProvider); }; })
#pragma once

#include "framework/state.h"

#include <functional>

namespace qv {

template <class F> class Seam : public Provider<std::function<F>>
{
public:
    explicit Seam(QString name) : Provider<std::function<F>>(std::move(name), [](Ref &) { return std::function<F>(); })
    {
    }
    // Fills the seam with what make gives for the container the seam lives in.
    template <class Make> Override wire(Make make) const
    {
        return this->overrideWith([make](Ref &ref) { return std::function<F>(make(ref.container())); });
    }
};

} // namespace qv
