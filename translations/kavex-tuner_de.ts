<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>KavexTuner</name>
    <message>
        <source>KavexTuner</source>
        <translation>KavexTuner</translation>
    </message>
    <message>
        <source>Portrait mode parameters</source>
        <translation>Parameter für Hochformat</translation>
    </message>
    <message>
        <source>Kavex2 service not reachable</source>
        <translation>Kavex2-Dienst nicht erreichbar</translation>
    </message>
    <message>
        <source>Narrower</source>
        <translation>Schmaler</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Wider</source>
        <translation>Breiter</translation>
    </message>
    <message>
        <source>Taller</source>
        <translation>Höher</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Shorter</source>
        <translation>Flacher</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sichern</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Runter</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>Kalibrieren</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Flip</source>
        <translation>Spiegeln</translation>
    </message>
    <message>
        <source>Gaming</source>
        <translation>Spiele</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Split</source>
        <translation>Geteilt</translation>
    </message>
    <message>
        <source>Trace</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Fest</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Donate</source>
        <translation>Spenden</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Landscape mode parameters</source>
        <translation>Parameter für Querformat</translation>
    </message>
    <message>
        <source>Frame: %@</source>
        <translation>Rahmen: %@</translation>
    </message>
    <message>
        <source>Internet required.</source>
        <translation>Internetverbindung erforderlich.</translation>
    </message>
    <message>
        <source>What does this button do?</source>
        <translation>Was macht diese Taste?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Reset Kavex display position on screen to it&apos;s default value.</source>
        <translation>Setzt die Lage des Kavex-Bildes auf dem Bildschirm auf den Standardwert zurück.</translation>
    </message>
    <message>
        <source>Move TV display 4 pixels left.</source>
        <translation>Verschiebt das TV-Bild um 4 Pixel nach links.</translation>
    </message>
    <message>
        <source>Move TV display 4 pixels right.</source>
        <translation>Verschiebt das TV-Bild um 4 Pixel nach rechts.</translation>
    </message>
    <message>
        <source>Make TV display narrower.</source>
        <translation>Macht das TV-Bild schmaler.</translation>
    </message>
    <message>
        <source>Make TV display wider.</source>
        <translation>Macht das TV-Bild breiter.</translation>
    </message>
    <message>
        <source>Move TV display 4 pixels up.</source>
        <translation>Verschiebt das TV-Bild um 4 Pixel nach oben.</translation>
    </message>
    <message>
        <source>Move TV display 4 pixels down.</source>
        <translation>Verschiebt das TV-Bild um 4 Pixel nach unten.</translation>
    </message>
    <message>
        <source>Make TV display taller.</source>
        <translation>Macht das TV-Bild höher.</translation>
    </message>
    <message>
        <source>Make TV display shorter.</source>
        <translation>Macht das TV-Bild flacher.</translation>
    </message>
    <message>
        <source>Turn Kavex off (can also be done from SBSettings or automatically).</source>
        <translation>Schaltet Kavex aus (geht auch über SBSettings oder automatisch).</translation>
    </message>
    <message>
        <source>Turn Kavex on (can also be done from SBSettings or automatically).</source>
        <translation>Schaltet Kavex ein (geht auch über SBSettings oder automatisch).</translation>
    </message>
    <message>
        <source>Select gaming mode for gaming on TV at full framerate on older devices. In iOS4 this can block Kavex when you background a game.</source>
        <translation>Wählt den Spielemodus, um auf älteren Geräten mit voller Bildrate auf dem TV zu spielen. Unter iOS4 kann das Kavex blockieren, wenn ein Spiel in den Hintergrund geht.</translation>
    </message>
    <message>
        <source>Select &apos;video&apos; mode to view in-app video at full framerate on TV only.</source>
        <translation>Wählt den Modus „Video“, um Videos aus Apps mit voller Bildrate nur auf dem TV zu zeigen.</translation>
    </message>
    <message>
        <source>Turn on detailed logging of debug information to /tmp/kavex2.log.</source>
        <translation>Schreibt ausführliche Debug-Informationen nach /tmp/kavex2.log.</translation>
    </message>
    <message>
        <source>TV screen orientation follows that of the application.</source>
        <translation>Die Ausrichtung des TV-Bildes folgt der der Anwendung.</translation>
    </message>
    <message>
        <source>TV screen orientation follows how you hold the device.</source>
        <translation>Die Ausrichtung des TV-Bildes folgt der Haltung des Geräts.</translation>
    </message>
    <message>
        <source>TV screen orientation will be locked to current orientation.</source>
        <translation>Die Ausrichtung des TV-Bildes bleibt auf der jetzigen fest.</translation>
    </message>
    <message>
        <source>Split mode applies to only to &apos;gaming&apos; mode to write alternate frames to both screens.</source>
        <translation>Der geteilte Modus gilt nur im Spielemodus und schreibt abwechselnd Bilder auf beide Bildschirme.</translation>
    </message>
    <message>
        <source>Automatic switching of Kavex on/off as you connect/dissconnect cable.</source>
        <translation>Schaltet Kavex automatisch ein oder aus, wenn das Kabel eingesteckt oder abgezogen wird.</translation>
    </message>
    <message>
        <source>Flip the x axis on the TV screen for use in auto prompters.</source>
        <translation>Spiegelt die x-Achse auf dem TV-Bildschirm, für Teleprompter.</translation>
    </message>
    <message>
        <source>Save portrait and landscape layout for this TV.</source>
        <translation>Sichert die Lage für Hoch- und Querformat für dieses TV-Gerät.</translation>
    </message>
    <message>
        <source>Restore a saved portrait and landscape layout.</source>
        <translation>Lädt eine gesicherte Lage für Hoch- und Querformat.</translation>
    </message>
    <message>
        <source>Opens the calibration view, where the TV picture is placed and sized.</source>
        <translation>Öffnet die Kalibrieransicht, in der Lage und Größe des TV-Bilds eingestellt werden.</translation>
    </message>
    <message>
        <source>Shows the information page from the maker&apos;s web site.</source>
        <translation>Zeigt die Informationsseite von der Website des Herstellers.</translation>
    </message>
    <message>
        <source>Opens the donation page.</source>
        <translation>Öffnet die Spendenseite.</translation>
    </message>
    <message>
        <source>Leaves the calibration view and goes back to the panel.</source>
        <translation>Verlässt die Kalibrieransicht und kehrt zum Bedienfeld zurück.</translation>
    </message>
    <message>
        <source>The panel gets no answer from the Kavex2 service: the buttons&apos; colours may be out of date until it answers.</source>
        <translation>Das Bedienfeld erhält keine Antwort vom Kavex2-Dienst: Die Farben der Schaltflächen können veraltet sein, bis er antwortet.</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
    <message>
        <source>One finger drags, two fingers stretch; arrows move (Shift: by 10); Ctrl+wheel: width, Shift+wheel: height; Esc: done</source>
        <translation>Ein Finger verschiebt, zwei Finger dehnen; Pfeiltasten verschieben (Umschalt: um 10); Strg+Mausrad: Breite, Umschalt+Mausrad: Höhe; Esc: fertig</translation>
    </message>
    <message>
        <source>Calibration view</source>
        <translation>Kalibrieransicht</translation>
    </message>
    <message>
        <source>Places the TV picture. Arrow keys move it by 1 point, with Shift by 10; Ctrl+wheel stretches the width, Shift+wheel the height; Escape or Done goes back to the panel.</source>
        <translation>Platziert das TV-Bild. Die Pfeiltasten verschieben es um 1 Punkt, mit Umschalt um 10; Strg+Mausrad dehnt die Breite, Umschalt+Mausrad die Höhe; Esc oder „Fertig“ kehrt zum Bedienfeld zurück.</translation>
    </message>
</context>
</TS>
