#pragma once

#include <opencv2/core/types.hpp>

namespace AAC {
namespace EE {

// A position as the event layer posts it: global screen pixels, origin top left, y downwards.
struct Position {
    double x = 0.0;
    double y = 0.0;
};

// Where the mouse events go. The program posts to the X server through XTest; tests record.
class EventBackend {
public:
    virtual ~EventBackend() {}

    // One mouse event of the given type (Events::TypeEvenement) and button (Events::Bouton).
    virtual void postMouseEvent(int type, const Position& position, int button) = 0;

    // One press (down) or release of the primary button, the pointer left where it is.
    virtual void postLegacyButton(const Position& position, bool down) = 0;
};

// The only way into the window system's input stream. Static operations only; called from
// the controller thread.
class Events {
public:
    enum TypeEvenement {
        LEFT_MOUSE_DOWN = 1,
        LEFT_MOUSE_UP = 2,
        RIGHT_MOUSE_DOWN = 3,
        RIGHT_MOUSE_UP = 4,
        MOUSE_MOVED = 5,
        LEFT_MOUSE_DRAGGED = 6,
        RIGHT_MOUSE_DRAGGED = 7
    };
    enum Bouton { BOUTON_GAUCHE = 0, BOUTON_DROIT = 1 };

    virtual ~Events() {}

    static void deplaceCurseurPt(const cv::Point& p);
    static void clickGaucheDown(cv::Point p);
    static void clickGaucheUp(cv::Point p);
    static void clickDroitDown(cv::Point p);
    static void clickDroitUp(cv::Point p);
    static void glisseCurseurGauchePt(const cv::Point& p);
    static void glisseCurseurDroitPt(const cv::Point& p);
    static void doubleClick(cv::Point p);
    static Position cvtPoint(cv::Point p);

    // Where the latest event was posted: the pointer is there unless someone else moved it.
    static cv::Point dernierePosition();

    // Null restores the X server backend. Not owned.
    static void setBackend(EventBackend* backend);
    static EventBackend* getBackend();

private:
    static void enPosition(const cv::Point& p, int type, int button);
};

} // namespace EE
} // namespace AAC
