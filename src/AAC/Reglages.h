// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tuning numbers of tracking, the preview and the tray, each named once here. A new
// tuning number goes here too, with a line saying what it governs.

namespace AAC {
namespace Reglages {

// Mapping (Analyzer): the share of the webcam field, per axis, that spans the whole screen.
constexpr double CHAMP_UTILE = 0.7;
// Mapping: how many pixels a blob's reference point is raised from its bottom edge plus
// half its height.
constexpr int REMONTEE_REFERENCE = 60;

// Spread thresholds: the calibrated radius times these (and the x, resp. y, coefficient)
// gives the radius at or below which the LEDs are together, at or above which spread.
constexpr double FACTEUR_ENSEMBLE = 0.5;
constexpr double FACTEUR_ECARTE = 1.5;

// Detection: grey level at or below which a pixel counts as dark.
constexpr int GRIS_SOMBRE = 120;
// Detection: 3x3 erosions of the dark mask, and dilations then erosions of the colour mask.
constexpr int EROSIONS_SOMBRE = 1;
constexpr int DILATATIONS_COULEUR = 6;
constexpr int EROSIONS_COULEUR = 3;

// Capture loop and preview: pause after each frame, in ms.
constexpr unsigned long PAUSE_IMAGE_MS = 40;
// Gesture controller: pause between two ticks, in ms.
constexpr unsigned long TICK_CONTROLEUR_MS = 10;
// Gesture state: number of three-LED ticks whose centroids the pointer position averages.
constexpr int FENETRE_LISSAGE = 40;
// Gesture state: a press counts as recent for this long after it, in ms.
constexpr long long DELAI_CLIC_MS = 1500;

// Tray: how long a balloon message shows, in ms.
constexpr int DUREE_BULLE_MS = 5000;
// Tray: how long a balloon waits for the tray host to dock the icon, in ms. Some trays
// (StatusNotifier) never tell where the icon is; their balloons are shown after this.
constexpr int ATTENTE_BULLE_MS = 3000;
// Start-up: how long the program waits for a tray host before it shows its window instead of
// the icon, in ms. A session's panel may come well after its autostart programs.
constexpr int ATTENTE_ZONE_MS = 30000;
// No-tray window: how often it looks whether the icon can take its place, in ms.
constexpr int SONDE_ZONE_MS = 500;
// No-tray window: how long a host Qt cannot use must be there before the window says that a
// new start is needed, in ms (a panel may offer its two kinds of tray a moment apart).
constexpr int DOUBLE_HOTE_MS = 3000;

} // namespace Reglages
} // namespace AAC
