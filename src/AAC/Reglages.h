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

// Movement calibration: the least distance, in display pixels, between any two of the three
// marks. Three marks so far apart have a calibrated radius of at least 4 / sqrt(3) = 2.3
// pixels, from whatever centroid (the centre of an equilateral triangle is the point of least
// summed distance), so the left threshold (half the radius) stays above the pixel that a
// mark's or a blob's position is rounded to, and the rest band between the thresholds is
// more than two pixels wide. With less, every three-LED frame reads as spread or together.
constexpr int ECART_MIN_MARQUES = 4;
// The movement calibration display, whose pixels the marks are in (the frame at 640 x 480).
// A calibration whose origin offset (twice the admissible zone) reaches its width or height
// maps every LED to the screen's edge.
constexpr int LARGEUR_AFFICHAGE_MOUVEMENT = 640;
constexpr int HAUTEUR_AFFICHAGE_MOUVEMENT = 480;

// Tracking: how long a run may take to open its camera and get the first frame before the
// tray gives it up as no webcam (a driver, or a FIFO named as the clip, that never answers).
constexpr int DELAI_OUVERTURE_CAMERA_MS = 10000;

// Detection: grey level at or below which a pixel counts as dark.
constexpr int GRIS_SOMBRE = 120;
// Detection: 3x3 erosions of the dark mask, and dilations then erosions of the colour mask.
constexpr int EROSIONS_SOMBRE = 1;
constexpr int DILATATIONS_COULEUR = 6;
constexpr int EROSIONS_COULEUR = 3;

// Preview: pause after each frame, in ms.
constexpr unsigned long PAUSE_IMAGE_MS = 40;
// Capture loop: it takes every frame the camera delivers, but no more often than this, in ms
// between two grabs (120 a second): a camera at 60 frames/s never waits on it, a source that
// answers at once (a test's) does not take a whole core.
constexpr unsigned long INTERVALLE_MIN_IMAGE_MS = 8;
// Capture loop: how many filled frames the V4L2 driver may keep ahead of the reader. The
// fewest the driver takes: a slow pass then gets the newest frame, not one queued behind it.
constexpr int TAMPONS_CAMERA = 1;
// Gesture controller: pause between two ticks, in ms.
constexpr unsigned long TICK_CONTROLEUR_MS = 10;
// Gesture state: number of three-LED ticks whose centroids the pointer position averages.
constexpr int FENETRE_LISSAGE = 40;
// Gesture state: a press counts as recent for this long after it, in ms.
constexpr long long DELAI_CLIC_MS = 1500;

// Adaptive smoothing: the cutoff of a still hand, in Hz; how fast it rises with the hand's
// speed, in Hz per screen pixel per second; the cutoff the speed itself is smoothed at, in Hz.
// Tuned (test_filtre) on a 640x480 camera at 30 frames/s over a 1920x1080 screen: a still
// hand, at one camera pixel of LED-centre noise, shakes no more than with the mean of 40
// ticks; a 429 px jump settles within 2 px in 140 ms (the mean: 390); at 500 px/s the pointer
// trails by 18 px (the mean: 105).
constexpr double FREQUENCE_MIN_ADAPTATIF = 0.35;
constexpr double REACTIVITE_ADAPTATIF = 0.004;
constexpr double FREQUENCE_DERIVEE_ADAPTATIF = 1.0;
// Adaptive smoothing: a frame coming this long after the previous one (the LEDs were out of
// view) starts the filter again from where the hand is, in ms.
constexpr long long REPRISE_ADAPTATIF_MS = 500;

// uinput events: the least time between two button events of the virtual device, in ms.
// libinput merges a release and a press of one button closer than its debounce time (25 ms).
// Measured with libinput itself (vm_libinput): 0 to 20 ms apart, one click; 25 ms and more,
// two. 25 ms is that time exactly, so the gap leaves a few ms over it.
constexpr int ECART_BOUTONS_UINPUT_MS = 30;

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
