import QtQuick
import Corvane

// The router's Splash place.
SplashScreen {
    objectName: "splashPlace"
}
