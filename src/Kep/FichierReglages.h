// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSettings>

#include <memory>

namespace Kep {

// The settings a caller handed in, or, for null, the user's own (~/.config/Orvane/orvane.conf)
// for the length of one call.
class FichierReglages {
public:
    explicit FichierReglages(QSettings* donnes)
        : propres(donnes ? nullptr : std::make_unique<QSettings>()),
          reglages(donnes ? donnes : propres.get())
    {
    }
    QSettings& operator*() const { return *reglages; }
    QSettings* operator->() const { return reglages; }
    QSettings* get() const { return reglages; }

private:
    std::unique_ptr<QSettings> propres;
    QSettings* reglages;
};

} // namespace Kep
