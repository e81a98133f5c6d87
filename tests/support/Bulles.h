// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tray's balloons after a check of the calibration files, as the tests expect them word
// for word: one place for the tray, StatusNotifier, Wayland and whole-journey tests.

#include <QString>

namespace OrvTest::Bulles {

inline QString pret()
{
    return QString::fromUtf8("Vous pouvez maintenant utiliser Orvane : choisissez « Start » dans "
                             "le menu de l'icône.");
}

inline QString sansMouvement()
{
    return QString::fromUtf8("Attention, pour pouvoir utiliser Orvane vous devez calibrer le "
                             "mouvement : choisissez « Calibrage » dans le menu de l'icône.");
}

inline QString sansCouleurs()
{
    return QString::fromUtf8("Attention, pour pouvoir utiliser Orvane vous devez calibrer les "
                             "couleurs : choisissez « Calibrage » dans le menu de l'icône.");
}

inline QString sansCalibrage()
{
    return QString::fromUtf8("Pour pouvoir utiliser Orvane, vous devez d'abord calibrer le gant : "
                             "cliquez sur ce message ou choisissez « Calibrage » dans le menu de "
                             "l'icône.");
}

} // namespace OrvTest::Bulles
