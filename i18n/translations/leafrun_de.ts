<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>DialogService</name>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>DocumentRecovery</name>
    <message>
        <source>The journal of an earlier run, &quot;%1&quot;, cannot be used: %2.</source>
        <translatorcomment>&quot;Journal&quot;: the file in which Leafrun records the document&apos;s changes, for recovery after a crash.</translatorcomment>
        <translation>Das Journal eines früheren Laufs, „%1“, ist nicht verwendbar: %2.</translation>
    </message>
    <message>
        <source> It was moved to &quot;%1&quot;.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> Es wurde nach „%1“ verschoben.</translation>
    </message>
    <message>
        <source> Leafrun starts with a new document.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> Leafrun beginnt mit einem neuen Dokument.</translation>
    </message>
    <message>
        <source>Leafrun cannot keep the document for recovery after a crash: </source>
        <translatorcomment>The reason follows after the colon and the space.</translatorcomment>
        <translation>Leafrun kann das Dokument nicht für eine Wiederherstellung nach einem Absturz sichern: </translation>
    </message>
    <message>
        <source>Leafrun did not close properly. Restore the document of the last run (%1 pages)?</source>
        <translation>Leafrun wurde nicht ordnungsgemäß beendet. Das Dokument der letzten Sitzung (%1 Seiten) wiederherstellen?</translation>
    </message>
    <message>
        <source>These pages could not be restored:
</source>
        <translation>Diese Seiten konnten nicht wiederhergestellt werden:
</translation>
    </message>
    <message>
        <source>Leafrun cannot keep a copy of the document for recovery after a crash: </source>
        <translation>Leafrun kann keine Kopie des Dokuments für eine Wiederherstellung nach einem Absturz sichern: </translation>
    </message>
</context>
<context>
    <name>ErrorGuard</name>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>Ein unerwarteter Fehler ist aufgetreten.</translation>
    </message>
</context>
<context>
    <name>HtmlHelp</name>
    <message>
        <source>Warning!</source>
        <translation>Warnung!</translation>
    </message>
    <message>
        <source>Unable to view HTML help (*.chm). Get new &quot;%1&quot; library (Debian package libchm1).</source>
        <translation>Die HTML-Hilfe (*.chm) kann nicht angezeigt werden. Installieren Sie die Bibliothek „%1“ (Debian-Paket libchm1).</translation>
    </message>
    <message>
        <source>%1 is not a help file that can be shown.</source>
        <translation>%1 ist keine Hilfedatei, die angezeigt werden kann.</translation>
    </message>
</context>
<context>
    <name>IETW</name>
    <message>
        <source>Operation worked.</source>
        <translation>Der Vorgang war erfolgreich.</translation>
    </message>
    <message>
        <source>General failure. Unload Source immediately.</source>
        <translatorcomment>TWAIN condition codes: &quot;Source&quot; is the scanner&apos;s TWAIN driver, &quot;Source Manager&quot; the TWAIN manager.</translatorcomment>
        <translation>Allgemeiner Fehler. Die Quelle sofort entladen.</translation>
    </message>
    <message>
        <source>Not enough memory to complete operation.</source>
        <translation>Nicht genug Speicher, um den Vorgang abzuschließen.</translation>
    </message>
    <message>
        <source>Source Manager unable to find the specified Source.</source>
        <translation>Der Quellenmanager findet die angegebene Quelle nicht.</translation>
    </message>
    <message>
        <source>Source is connected to maximum supported number of applications.</source>
        <translation>Die Quelle ist bereits mit der höchstmöglichen Anzahl von Anwendungen verbunden.</translation>
    </message>
    <message>
        <source>Source or Source Manager reported an error to the user and handled the error; no application action required.</source>
        <translation>Die Quelle oder der Quellenmanager hat einen Fehler gemeldet und selbst behandelt; die Anwendung muss nichts tun.</translation>
    </message>
    <message>
        <source>Capability not supported by Source or operation (get,set) is not supported on capability, or capability had dependencies on other capabilities and cannot be operated upon at this time</source>
        <translation>Die Fähigkeit wird von der Quelle nicht unterstützt, der Vorgang (Lesen, Setzen) ist für sie nicht möglich, oder sie hängt von anderen Fähigkeiten ab und ist zurzeit nicht bedienbar</translation>
    </message>
    <message>
        <source>Unrecognized operation triplet.</source>
        <translation>Unbekanntes Operationstripel.</translation>
    </message>
    <message>
        <source>Data parameter out of supported range.</source>
        <translation>Datenparameter außerhalb des unterstützten Bereichs.</translation>
    </message>
    <message>
        <source>Illegal operation for current Source Manager Source state.</source>
        <translation>Vorgang im aktuellen Zustand von Quellenmanager und Quelle nicht zulässig.</translation>
    </message>
    <message>
        <source>Unknown destination in DSM_Entry.</source>
        <translation>Unbekanntes Ziel in DSM_Entry.</translation>
    </message>
    <message>
        <source>Capability not supported by Source.</source>
        <translation>Die Quelle unterstützt diese Fähigkeit nicht.</translation>
    </message>
    <message>
        <source>Operation not supported on capability.</source>
        <translation>Der Vorgang wird für diese Fähigkeit nicht unterstützt.</translation>
    </message>
    <message>
        <source>Capability has dependencies on other capabilities and cannot be operated upon at this time.</source>
        <translation>Die Fähigkeit hängt von anderen Fähigkeiten ab und ist zurzeit nicht bedienbar.</translation>
    </message>
    <message>
        <source>File System operation is denied (file is protected).</source>
        <translation>Dateisystemvorgang verweigert (die Datei ist geschützt).</translation>
    </message>
    <message>
        <source>Operation failed because file already exists.</source>
        <translation>Der Vorgang ist fehlgeschlagen, weil die Datei bereits vorhanden ist.</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>Datei nicht gefunden.</translation>
    </message>
    <message>
        <source>Operation failed because directory is not empty.</source>
        <translation>Der Vorgang ist fehlgeschlagen, weil der Ordner nicht leer ist.</translation>
    </message>
    <message>
        <source>Transfer failed because of a feeder error</source>
        <translation>Die Übertragung ist wegen eines Fehlers im Einzug fehlgeschlagen</translation>
    </message>
    <message>
        <source>Unknown Condition </source>
        <translatorcomment>The TWAIN condition code number follows after the space.</translatorcomment>
        <translation>Unbekannter Zustand </translation>
    </message>
</context>
<context>
    <name>TextTable</name>
    <message>
        <source>Click &quot;next&quot; to continue.</source>
        <comment>0 ClickNextToContinue</comment>
        <translatorcomment>The quoted word must match the translation of the Next button (string 7).</translatorcomment>
        <translation>Klicken Sie auf „Weiter“, um fortzufahren.</translation>
    </message>
    <message>
        <source>Check Leafrun website for available updates</source>
        <comment>4 CheckForUpdates</comment>
        <translation>Auf der Leafrun-Website nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>5 Help</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Select a specified language for the program interface</source>
        <comment>6 SelectLanguage</comment>
        <translation>Sprache der Programmoberfläche wählen</translation>
    </message>
    <message>
        <source>Next</source>
        <comment>7 Next</comment>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Document and Source definition</source>
        <comment>9 DocumentAndSourceDefinition</comment>
        <translation>Dokument und Quelle festlegen</translation>
    </message>
    <message>
        <source>Start a new document or retrieve a previous session and select a scanning device.</source>
        <comment>10 DocumentAndSourceExplanation</comment>
        <translation>Beginnen Sie ein neues Dokument oder öffnen Sie eine gespeicherte Sitzung, und wählen Sie ein Scangerät.</translation>
    </message>
    <message>
        <source>Document</source>
        <comment>11 Document</comment>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>New document</source>
        <comment>12 NewDocument</comment>
        <translation>Neues Dokument</translation>
    </message>
    <message>
        <source>Saved session...</source>
        <comment>13 SavedSession</comment>
        <translation>Gespeicherte Sitzung...</translation>
    </message>
    <message>
        <source>Source</source>
        <comment>14 Source</comment>
        <translatorcomment>The scanning device (TWAIN source) the pages come from.</translatorcomment>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>15 Exit</comment>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Page configuration</source>
        <comment>16 PageConfiguration</comment>
        <translatorcomment>The page where pages are scanned, imported and arranged; not a literal &quot;configuration&quot;.</translatorcomment>
        <translation>Seiten zusammenstellen</translation>
    </message>
    <message>
        <source>Scan your document pages or import from image files on disk.</source>
        <comment>17 PageConfigurationExplanation</comment>
        <translation>Scannen Sie die Seiten Ihres Dokuments oder importieren Sie Bilddateien vom Datenträger.</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>18 Scan</comment>
        <translation>Scannen</translation>
    </message>
    <message>
        <source>Import...</source>
        <comment>19 Import</comment>
        <translation>Importieren...</translation>
    </message>
    <message>
        <source>Previous</source>
        <comment>20 Previous</comment>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Save session file</source>
        <comment>21 SaveSessionFile</comment>
        <translation>Sitzung speichern</translation>
    </message>
    <message>
        <source>Loading...</source>
        <comment>22 Loading</comment>
        <translation>Wird geladen...</translation>
    </message>
    <message>
        <source>Output file definition</source>
        <comment>23 OutputFileDefinition</comment>
        <translation>Ausgabedatei festlegen</translation>
    </message>
    <message>
        <source>Select the file format, paper size and compression level to create your output.</source>
        <comment>24 OutputFileExplanation</comment>
        <translation>Wählen Sie Dateiformat, Papierformat und Komprimierung für die Ausgabe.</translation>
    </message>
    <message>
        <source>Output</source>
        <comment>25 Output</comment>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>File name</source>
        <comment>26 FileName</comment>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Format</source>
        <comment>27 Format</comment>
        <translation>Format</translation>
    </message>
    <message>
        <source>Paper Size</source>
        <comment>28 PaperSize</comment>
        <translation>Papierformat</translation>
    </message>
    <message>
        <source>Orientation</source>
        <comment>29 Orientation</comment>
        <translation>Ausrichtung</translation>
    </message>
    <message>
        <source>Portrait</source>
        <comment>30 Portrait</comment>
        <translation>Hochformat</translation>
    </message>
    <message>
        <source>Landscape</source>
        <comment>31 Landscape</comment>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>File Options</source>
        <comment>32 FileOptions</comment>
        <translation>Dateioptionen</translation>
    </message>
    <message>
        <source>Create</source>
        <comment>33 Create</comment>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>Summary...</source>
        <comment>34 Summary</comment>
        <translation>Zusammenfassung...</translation>
    </message>
    <message>
        <source>Compressed (recommended)</source>
        <comment>35 Compressed</comment>
        <translation>Komprimiert (empfohlen)</translation>
    </message>
    <message>
        <source>Create individual file for each page (auto count)</source>
        <comment>36 IndividualFilePerPage</comment>
        <translation>Eine Datei je Seite erstellen (fortlaufend nummeriert)</translation>
    </message>
    <message>
        <source>Set predefined page suffix for file name</source>
        <comment>37 SetPageSuffix</comment>
        <translatorcomment>Also the label of the prompt for the suffix (with a colon), e.g. &quot;_Pg_&quot; in report_Pg_1.pdf. &quot;Seitenzusatz&quot; for the page suffix; &quot;Seitensuffix&quot; is the more technical word.</translatorcomment>
        <translation>Seitenzusatz für den Dateinamen festlegen</translation>
    </message>
    <message>
        <source>Saving...</source>
        <comment>38 Saving</comment>
        <translation>Wird gespeichert...</translation>
    </message>
    <message>
        <source>View</source>
        <comment>39 View</comment>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Adjust</source>
        <comment>40 Adjust</comment>
        <translatorcomment>Menu entry of a page, followed by &quot;...&quot;; opens the image adjustment dialog.</translatorcomment>
        <translation>Anpassen</translation>
    </message>
    <message>
        <source>Negative</source>
        <comment>41 Negative</comment>
        <translation>Negativ</translation>
    </message>
    <message>
        <source>Drag mode</source>
        <comment>42 DragMode</comment>
        <translatorcomment>&quot;Ziehmodus&quot;: the mode in which pages are moved by dragging.</translatorcomment>
        <translation>Ziehmodus</translation>
    </message>
    <message>
        <source>Move...</source>
        <comment>43 Move</comment>
        <translation>Verschieben...</translation>
    </message>
    <message>
        <source>To...</source>
        <comment>44 MoveTo</comment>
        <translatorcomment>Second step of a move: drops the page chosen with &quot;Move...&quot; at the selected place. &quot;Hierher...&quot; as the target of a move; check it reads naturally in the page menu.</translatorcomment>
        <translation>Hierher...</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>45 Delete</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Zoom</source>
        <comment>46 Zoom</comment>
        <translatorcomment>Followed by &quot;+&quot; or &quot;-&quot; in the viewer&apos;s hints.</translatorcomment>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Fit to Width</source>
        <comment>47 FitToWidth</comment>
        <translation>An Breite anpassen</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <comment>48 FitToHeight</comment>
        <translation>An Höhe anpassen</translation>
    </message>
    <message>
        <source>Rotate left</source>
        <comment>49 RotateLeft</comment>
        <translation>Nach links drehen</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <comment>50 RotateRight</comment>
        <translation>Nach rechts drehen</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <comment>51 CopyToClipboard</comment>
        <translation>In die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Crop to Selection</source>
        <comment>52 CropToSelection</comment>
        <translation>Auf Auswahl zuschneiden</translation>
    </message>
    <message>
        <source>Paste from clipboard as new layer</source>
        <comment>53 PasteAsLayer</comment>
        <translation>Aus der Zwischenablage als neue Ebene einfügen</translation>
    </message>
    <message>
        <source>Apply layer into image</source>
        <comment>54 ApplyLayer</comment>
        <translation>Ebene ins Bild übernehmen</translation>
    </message>
    <message>
        <source>delete layer from image</source>
        <comment>55 DeleteLayer</comment>
        <translatorcomment>The English starts in lower case; the translations use the usual capital.</translatorcomment>
        <translation>Ebene aus dem Bild löschen</translation>
    </message>
    <message>
        <source>adjust image</source>
        <comment>56 AdjustImage</comment>
        <translation>Bild anpassen</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>59 Ok</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>60 Cancel</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Scan settings</source>
        <comment>61 ScanSettings</comment>
        <translation>Scaneinstellungen</translation>
    </message>
    <message>
        <source>Method</source>
        <comment>62 Method</comment>
        <translation>Verfahren</translation>
    </message>
    <message>
        <source>Manufacturer dialog</source>
        <comment>63 ManufacturerDialog</comment>
        <translation>Dialog des Herstellers</translation>
    </message>
    <message>
        <source>No dialog (application scan)</source>
        <comment>64 NoDialog</comment>
        <translatorcomment>&quot;application scan&quot; means Leafrun drives the scanner itself; the radio button is narrow (half of 387 px). &quot;Leafrun scannt&quot; paraphrases &quot;application scan&quot;.</translatorcomment>
        <translation>Ohne Dialog (Leafrun scannt)</translation>
    </message>
    <message>
        <source>Color type</source>
        <comment>65 ColorType</comment>
        <translatorcomment>Label of the colour mode list (line art, greyscale, colour), 112 px wide with its colon.</translatorcomment>
        <translation>Farbmodus</translation>
    </message>
    <message>
        <source>Resolution (DPI)</source>
        <comment>66 Resolution</comment>
        <translation>Auflösung (DPI)</translation>
    </message>
    <message>
        <source>Line art (black &amp;white)</source>
        <comment>67 LineArt</comment>
        <translatorcomment>Shown in a drop-down list, where the &quot;&amp;&quot; stays visible as in the English text.</translatorcomment>
        <translation>Strichzeichnung (schwarz/&amp;weiß)</translation>
    </message>
    <message>
        <source>Greyscale</source>
        <comment>68 Greyscale</comment>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>Color</source>
        <comment>69 Color</comment>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Adjust</source>
        <comment>70 ScanAdjust</comment>
        <translatorcomment>Title of the group with brightness and contrast in the scan settings.</translatorcomment>
        <translation>Anpassungen</translation>
    </message>
    <message>
        <source>Brightness</source>
        <comment>71 Brightness</comment>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <comment>72 Contrast</comment>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>B/W Post processing</source>
        <comment>73 BwPostProcessing</comment>
        <translation>S/W-Nachbearbeitung</translation>
    </message>
    <message>
        <source>Inverse</source>
        <comment>74 Inverse</comment>
        <translation>Invertieren</translation>
    </message>
    <message>
        <source>Options</source>
        <comment>75 Options</comment>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>PDF Properties</source>
        <comment>76 PdfProperties</comment>
        <translation>PDF-Eigenschaften</translation>
    </message>
    <message>
        <source>Title</source>
        <comment>77 Title</comment>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Subject</source>
        <comment>78 Subject</comment>
        <translation>Thema</translation>
    </message>
    <message>
        <source>Keywords</source>
        <comment>79 Keywords</comment>
        <translation>Stichwörter</translation>
    </message>
    <message>
        <source>Author</source>
        <comment>80 Author</comment>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Upgrade found</source>
        <comment>81 UpgradeFound</comment>
        <translation>Neue Version verfügbar</translation>
    </message>
    <message>
        <source>Open download page in web browser</source>
        <comment>82 OpenDownloadPage</comment>
        <translation>Downloadseite im Browser öffnen</translation>
    </message>
    <message>
        <source>Set Options</source>
        <comment>83 SetOptions</comment>
        <translatorcomment>Caption of the language dialog.</translatorcomment>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Available languages:</source>
        <comment>84 AvailableLanguages</comment>
        <translation>Verfügbare Sprachen:</translation>
    </message>
    <message>
        <source>The file %0:s was successfully saved.</source>
        <comment>85 FileSaved</comment>
        <translation>Die Datei %0:s wurde gespeichert.</translation>
    </message>
    <message>
        <source>Clear all and create another document ?</source>
        <comment>86 ClearAllAndCreateAnother</comment>
        <translation>Alles leeren und ein neues Dokument erstellen?</translation>
    </message>
    <message>
        <source>Scan another page ?</source>
        <comment>87 ScanAnotherPage</comment>
        <translation>Eine weitere Seite scannen?</translation>
    </message>
    <message>
        <source>Page %0:s will be deleted. Continue ?</source>
        <comment>88 PageWillBeDeleted</comment>
        <translation>Seite %0:s wird gelöscht. Fortfahren?</translation>
    </message>
    <message>
        <source>The file &quot;%0:s&quot; already exists. Do you wish to overwrite it ?</source>
        <comment>89 FileExistsOverwrite</comment>
        <translation>Die Datei „%0:s“ ist bereits vorhanden. Möchten Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>This will close this application. Do you wish to continue?</source>
        <comment>90 CloseApplication</comment>
        <translation>Leafrun wird beendet. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>No update is currently available.</source>
        <comment>91 NoUpdateAvailable</comment>
        <translation>Zurzeit ist keine Aktualisierung verfügbar.</translation>
    </message>
    <message>
        <source>You loaded a saved session. Do you want to update &quot;%0:s&quot; now ?</source>
        <comment>92 UpdateSavedSession</comment>
        <translation>Sie haben eine gespeicherte Sitzung geladen. Möchten Sie „%0:s“ jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>The selected area has been copied to the clipboard.</source>
        <comment>93 AreaCopied</comment>
        <translation>Der ausgewählte Bereich wurde in die Zwischenablage kopiert.</translation>
    </message>
    <message>
        <source>The selected area will become the current page. Changes cannot be reversed. Do you wish to proceed?</source>
        <comment>94 SelectionBecomesPage</comment>
        <translation>Der ausgewählte Bereich wird zur aktuellen Seite. Dies lässt sich nicht rückgängig machen. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Changes were made to this page. Apply changes?</source>
        <comment>95 ApplyChanges</comment>
        <translation>Diese Seite wurde geändert. Änderungen übernehmen?</translation>
    </message>
    <message>
        <source>%0:s (build %1:s) is available for download.</source>
        <comment>100 UpdateAvailable</comment>
        <translation>%0:s (Build %1:s) steht zum Herunterladen bereit.</translation>
    </message>
    <message>
        <source>Page</source>
        <comment>101 Page</comment>
        <translatorcomment>Caption above each thumbnail, followed by a space and the page number: &quot;Page 3&quot;.</translatorcomment>
        <translation>Seite</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>102 Yes</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <comment>103 No</comment>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Twain Acquisition</source>
        <comment>107 TwainAcquisition</comment>
        <translation>TWAIN-Erfassung</translation>
    </message>
    <message>
        <source>Enable explicit driver session opening</source>
        <comment>108 EnableExplicitSessionOpening</comment>
        <translation>Treibersitzung ausdrücklich öffnen</translation>
    </message>
    <message>
        <source>Enable progress indicator</source>
        <comment>109 EnableProgressIndicator</comment>
        <translation>Fortschrittsanzeige einblenden</translation>
    </message>
    <message>
        <source>Compatibility mode</source>
        <comment>110 CompatibilityMode</comment>
        <translation>Kompatibilitätsmodus</translation>
    </message>
    <message>
        <source>Storage</source>
        <comment>111 Storage</comment>
        <translation>Speicherung</translation>
    </message>
    <message>
        <source>Keep all images in memory (use Memory Mode)</source>
        <comment>112 KeepImagesInMemory</comment>
        <translation>Alle Bilder im Arbeitsspeicher halten (Speichermodus)</translation>
    </message>
    <message>
        <source>Automatically check for update on opening</source>
        <comment>113 AutoCheckForUpdate</comment>
        <translation>Beim Start automatisch nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Negociate parameters with device</source>
        <comment>114 NegotiateWithDevice</comment>
        <translation>Parameter mit dem Gerät aushandeln</translation>
    </message>
    <message>
        <source>%0:d file(s) were saved. %1:d file(s) were ignored.</source>
        <comment>115 FilesSavedAndIgnored</comment>
        <translatorcomment>Written as &quot;label: number&quot; so that one form fits every count.</translatorcomment>
        <translation>Gespeicherte Dateien: %0:d. Übersprungene Dateien: %1:d.</translation>
    </message>
    <message>
        <source>Create &amp;&amp; close</source>
        <comment>116 CreateAndClose</comment>
        <translatorcomment>&quot;&amp;&amp;&quot; shows one &quot;&amp;&quot; on the button.</translatorcomment>
        <translation>Erstellen &amp;&amp; schließen</translation>
    </message>
    <message>
        <source>%0:s is not a valid file name.</source>
        <comment>117 InvalidFileName</comment>
        <translation>%0:s ist kein gültiger Dateiname.</translation>
    </message>
    <message>
        <source>%1:</source>
        <comment>label colon</comment>
        <extracomment>A label with its colon; French puts a no-break space before it.</extracomment>
        <translation>%1:</translation>
    </message>
</context>
<context>
    <name>TfrmLocalize</name>
    <message>
        <source>Available languages</source>
        <translation>Verfügbare Sprachen</translation>
    </message>
    <message>
        <source>The texts of %1 could not be loaded from %2.</source>
        <translatorcomment>%1 is the language&apos;s own name (e.g. Deutsch), %2 a folder.</translatorcomment>
        <translation>Die Texte für %1 konnten nicht aus %2 geladen werden.</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Unerwarteter Fehler: </translation>
    </message>
    <message>
        <source>Delete the %1 selected pages ?</source>
        <translation>Die %1 ausgewählten Seiten löschen?</translation>
    </message>
    <message>
        <source>Leafrun saved session files (*.sis)</source>
        <translation>Gespeicherte Leafrun-Sitzungen (*.sis)</translation>
    </message>
    <message>
        <source>All graphics</source>
        <translation>Alle Grafiken</translation>
    </message>
    <message>
        <source>TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)</source>
        <translation>TIFF-Bild (TIF;TIFF;FAX;G3N;G3F)</translation>
    </message>
    <message>
        <source>JPEG Bitmap (JPG;JPEG;JPE)</source>
        <translation>JPEG-Bild (JPG;JPEG;JPE)</translation>
    </message>
    <message>
        <source>PaintBrush (PCX)</source>
        <translation>PaintBrush (PCX)</translation>
    </message>
    <message>
        <source>Windows Bitmap (BMP;DIB;RLE)</source>
        <translation>Windows-Bitmap (BMP;DIB;RLE)</translation>
    </message>
    <message>
        <source>Windows Icon (ICO)</source>
        <translation>Windows-Symbol (ICO)</translation>
    </message>
    <message>
        <source>Windows Cursor (CUR)</source>
        <translation>Windows-Mauszeiger (CUR)</translation>
    </message>
    <message>
        <source>Portable Network Graphics (PNG)</source>
        <translation>Portable Network Graphics (PNG)</translation>
    </message>
    <message>
        <source>Windows Metafile (WMF)</source>
        <translation>Windows-Metadatei (WMF)</translation>
    </message>
    <message>
        <source>Enhanced Windows Metafile (EMF)</source>
        <translation>Erweiterte Windows-Metadatei (EMF)</translation>
    </message>
    <message>
        <source>Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)</source>
        <translation>Targa-Bild (TGA;TARGA;VDA;ICB;VST;PIX)</translation>
    </message>
    <message>
        <source>Portable Pixmap, GrayMap, BitMap (PXM;PPM;PGM;PBM)</source>
        <translation>Portable Pixmap, Graymap, Bitmap (PXM;PPM;PGM;PBM)</translation>
    </message>
    <message>
        <source>Wireless Bitmap (WBMP)</source>
        <translation>Wireless Bitmap (WBMP)</translation>
    </message>
    <message>
        <source>JPEG2000 (JP2)</source>
        <translation>JPEG 2000 (JP2)</translation>
    </message>
    <message>
        <source>JPEG2000 Code Stream (J2K;JPC;J2C)</source>
        <translation>JPEG-2000-Codestream (J2K;JPC;J2C)</translation>
    </message>
    <message>
        <source>Video for Windows (AVI)</source>
        <translation>Video für Windows (AVI)</translation>
    </message>
    <message>
        <source>%1 files (*%2)</source>
        <translatorcomment>%1 is the format&apos;s name from the Format list, e.g. &quot;PDF (Adobe Portable Document)&quot;.</translatorcomment>
        <translation>%1-Dateien (*%2)</translation>
    </message>
    <message>
        <source>The session could not be loaded.
</source>
        <translation>Die Sitzung konnte nicht geladen werden.
</translation>
    </message>
    <message>
        <source>These files could not be imported:
</source>
        <translation>Diese Dateien konnten nicht importiert werden:
</translation>
    </message>
    <message>
        <source>Rotate &amp;left</source>
        <translation>Nach &amp;links drehen</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the left</source>
        <translation>Die ausgewählten Seiten um 90° nach links drehen</translation>
    </message>
    <message>
        <source>Rotate &amp;right</source>
        <translation>Nach &amp;rechts drehen</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the right</source>
        <translation>Die ausgewählten Seiten um 90° nach rechts drehen</translation>
    </message>
    <message>
        <source>Rotate 180°</source>
        <translation>Um 180° drehen</translation>
    </message>
    <message>
        <source>Turn the selected pages upside down</source>
        <translation>Die ausgewählten Seiten auf den Kopf stellen</translation>
    </message>
    <message>
        <source>Flip left to right</source>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <source>Mirror the selected pages left to right</source>
        <translation>Die ausgewählten Seiten von links nach rechts spiegeln</translation>
    </message>
    <message>
        <source>Flip top to bottom</source>
        <translation>Vertikal spiegeln</translation>
    </message>
    <message>
        <source>Mirror the selected pages top to bottom</source>
        <translation>Die ausgewählten Seiten von oben nach unten spiegeln</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>&amp;Alle auswählen</translation>
    </message>
    <message>
        <source>Select every page</source>
        <translation>Alle Seiten auswählen</translation>
    </message>
    <message>
        <source>Select blank pages</source>
        <translation>Leere Seiten auswählen</translation>
    </message>
    <message>
        <source>Select the pages marked blank, to check or delete them</source>
        <translation>Die als leer markierten Seiten auswählen, um sie zu prüfen oder zu löschen</translation>
    </message>
    <message>
        <source>Reverse order</source>
        <translation>Reihenfolge umkehren</translation>
    </message>
    <message>
        <source>Reverse the order of the selected pages, or of all pages</source>
        <translation>Die Reihenfolge der ausgewählten Seiten oder aller Seiten umkehren</translation>
    </message>
    <message>
        <source>Interleave fronts and backs</source>
        <translatorcomment>Puts each back page after its front page after a duplex scan in two passes. &quot;verschachteln&quot; for interleaving front and back pages.</translatorcomment>
        <translation>Vorder- und Rückseiten verschachteln</translation>
    </message>
    <message>
        <source>The first half are fronts, the second half backs: put each back after its front</source>
        <translation>Die erste Hälfte sind Vorderseiten, die zweite Rückseiten: jede Rückseite hinter ihre Vorderseite</translation>
    </message>
    <message>
        <source>Backs scanned in reverse order</source>
        <translation>Rückseiten in umgekehrter Reihenfolge</translation>
    </message>
    <message>
        <source>The stack was turned over for the backs, so the last page is the back of the first</source>
        <translation>Der Stapel wurde für die Rückseiten umgedreht, die letzte Seite ist also die Rückseite der ersten</translation>
    </message>
    <message>
        <source>Insert new pages after the selected page</source>
        <translation>Neue Seiten hinter der ausgewählten einfügen</translation>
    </message>
    <message>
        <source>Scanned and imported pages go after the selected page instead of at the end</source>
        <translation>Gescannte und importierte Seiten kommen hinter die ausgewählte Seite statt ans Ende</translation>
    </message>
    <message>
        <source>No page is marked blank.</source>
        <translation>Keine Seite ist als leer markiert.</translation>
    </message>
    <message>
        <source>Recent sessions:</source>
        <translation>Zuletzt verwendete Sitzungen:</translation>
    </message>
    <message>
        <source>Recent sessions</source>
        <translation>Zuletzt verwendete Sitzungen</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Aus der Liste entfernen</translation>
    </message>
    <message>
        <source>The file is missing.</source>
        <translation>Die Datei fehlt.</translation>
    </message>
    <message>
        <source>Searching for sources…</source>
        <translation>Suche nach Quellen…</translation>
    </message>
    <message>
        <source>Straighten</source>
        <translatorcomment>the button under Import that opens Deskew, Remove borders and Fix orientation; it is narrow</translatorcomment>
        <translation>Begradigen</translation>
    </message>
    <message>
        <source>Deskew, remove borders or fix the orientation of the selected pages</source>
        <translation>Schräglage, Ränder oder Ausrichtung der ausgewählten Seiten korrigieren</translation>
    </message>
    <message>
        <source>Deskew</source>
        <translation>Schräglage korrigieren</translation>
    </message>
    <message>
        <source>Straighten the selected pages so that their lines of text are level</source>
        <translation>Die ausgewählten Seiten so drehen, dass ihre Textzeilen waagerecht sind</translation>
    </message>
    <message>
        <source>Remove borders</source>
        <translation>Ränder entfernen</translation>
    </message>
    <message>
        <source>Turn the dark borders the scanner left around the selected pages white</source>
        <translation>Die dunklen Ränder, die der Scanner um die ausgewählten Seiten gelassen hat, weiß machen</translation>
    </message>
    <message>
        <source>Fix orientation</source>
        <translation>Ausrichtung korrigieren</translation>
    </message>
    <message>
        <source>Turn the selected pages that were scanned upside down or sideways</source>
        <translation>Ausgewählte Seiten drehen, die verkehrt herum oder seitlich gescannt wurden</translation>
    </message>
    <message>
        <source>Deskew new pages</source>
        <translation>Schräglage neuer Seiten korrigieren</translation>
    </message>
    <message>
        <source>Straighten each scanned or imported page as it arrives</source>
        <translation>Jede gescannte oder importierte Seite gleich beim Eintreffen geraderichten</translation>
    </message>
    <message>
        <source>Remove borders of new pages</source>
        <translation>Ränder neuer Seiten entfernen</translation>
    </message>
    <message>
        <source>Whiten the dark borders of each scanned or imported page as it arrives</source>
        <translation>Die dunklen Ränder jeder gescannten oder importierten Seite gleich beim Eintreffen weiß machen</translation>
    </message>
    <message>
        <source>Fix orientation of new pages</source>
        <translation>Ausrichtung neuer Seiten korrigieren</translation>
    </message>
    <message>
        <source>Turn each scanned or imported page upright as it arrives</source>
        <translation>Jede gescannte oder importierte Seite gleich beim Eintreffen aufrecht drehen</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translatorcomment>the accelerator letter must differ from the other entries of the page menu</translatorcomment>
        <translation>Rückgängi&amp;g</translation>
    </message>
    <message>
        <source>Undo the last change to the pages (Ctrl+Z)</source>
        <translation>Die letzte Änderung an den Seiten rückgängig machen (Strg+Z)</translation>
    </message>
    <message>
        <source>Re&amp;do</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>Redo the change that was undone last (Ctrl+Shift+Z)</source>
        <translation>Die zuletzt rückgängig gemachte Änderung wiederholen (Strg+Umschalt+Z)</translation>
    </message>
    <message>
        <source>The selected pages needed no change.</source>
        <translation>Die ausgewählten Seiten brauchten keine Änderung.</translation>
    </message>
    <message>
        <source>Make text searchable (OCR)</source>
        <translatorcomment>the check box on the output page beside &quot;Compressed (recommended)&quot;</translatorcomment>
        <translation>Texterkennung (OCR)</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Sprachen</translation>
    </message>
    <message>
        <source>The languages of the pages&apos; text; tick several for pages that mix them</source>
        <translation>Die Sprachen des Seitentexts; mehrere ankreuzen, wenn Seiten sie mischen</translation>
    </message>
    <message>
        <source>Text languages</source>
        <translation>Textsprachen</translation>
    </message>
    <message>
        <source>No language for text recognition is installed. Install the Debian package %1 to make searchable PDFs.</source>
        <translation>Für die Texterkennung ist keine Sprache installiert. Installieren Sie das Debian-Paket %1, um durchsuchbare PDFs zu erstellen.</translation>
    </message>
    <message>
        <source>Recognise the text of the pages while you work, so that the PDF can be searched and its text copied</source>
        <translation>Den Text der Seiten schon während der Arbeit erkennen, damit das PDF durchsucht und sein Text kopiert werden kann</translation>
    </message>
    <message>
        <source>The text of the pages cannot be recognised: the language data did not load.
%1</source>
        <translation>Der Text der Seiten kann nicht erkannt werden: Die Sprachdaten wurden nicht geladen.
%1</translation>
    </message>
    <message>
        <source>Text recognition</source>
        <translation>Texterkennung</translation>
    </message>
    <message>
        <source>The file was written, but these pages have no searchable text:
</source>
        <translation>Die Datei wurde geschrieben, aber diese Seiten haben keinen durchsuchbaren Text:
</translation>
    </message>
</context>
<context>
    <name>TfrmOptionsPDF</name>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>&amp;Standard</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>S&amp;maller</source>
        <translation>&amp;Kleiner</translation>
    </message>
    <message>
        <source>JBIG2 for black-and-white, grey as grey, Flate where it wins</source>
        <translation>JBIG2 für Schwarzweiß, Graustufen bleiben grau, Flate, wo es kleiner ist</translation>
    </message>
    <message>
        <source>&amp;Archival (PDF/A-2b)</source>
        <translation>&amp;Archivierung (PDF/A-2b)</translation>
    </message>
</context>
<context>
    <name>TfrmView</name>
    <message>
        <source>The page file %1 could not be %2: %3</source>
        <translatorcomment>%2 is &quot;read&quot; or &quot;written&quot; (translated below); the two must make one sentence.</translatorcomment>
        <translation>Die Seitendatei %1 konnte nicht %2 werden: %3</translation>
    </message>
    <message>
        <source>First</source>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Letzte Seite</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>read</source>
        <translation>gelesen</translation>
    </message>
    <message>
        <source>%1 x %2 pixels</source>
        <translation>%1 × %2 Pixel</translation>
    </message>
    <message>
        <source>%1 bit(s)</source>
        <translation>%1 Bit</translation>
    </message>
    <message>
        <source>%1 DPI</source>
        <translation>%1 DPI</translation>
    </message>
    <message>
        <source>The clipboard holds no image.</source>
        <translation>Die Zwischenablage enthält kein Bild.</translation>
    </message>
    <message>
        <source>The image on the clipboard is too large to paste (%1 x %2 pixels).</source>
        <translation>Das Bild in der Zwischenablage ist zu groß zum Einfügen (%1 × %2 Pixel).</translation>
    </message>
    <message>
        <source>written</source>
        <translation>geschrieben</translation>
    </message>
</context>
<context>
    <name>leafrun::ImageAdjustDialog</name>
    <message>
        <source>Adjust image</source>
        <translation>Bild anpassen</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>HSV</source>
        <translation>HSV</translation>
    </message>
    <message>
        <source>HSL</source>
        <translation>HSL</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Equalization</source>
        <translation>Ausgleich</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>Gamma Correction</source>
        <translation>Gammakorrektur</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Value</source>
        <translatorcomment>&quot;Value&quot; of HSV; &quot;Hellwert&quot; is the usual German term (sometimes &quot;Dunkelstufe&quot;).</translatorcomment>
        <translation>Hellwert</translation>
    </message>
    <message>
        <source>Lightness</source>
        <translatorcomment>&quot;Lightness&quot; of HSL; German and Italian use the same word as for Brightness, on another tab.</translatorcomment>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Equalize the histogram</source>
        <translation>Histogramm ausgleichen</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Winkel</translation>
    </message>
    <message>
        <source>Angle (degrees, counter-clockwise):</source>
        <translation>Winkel (Grad, gegen den Uhrzeigersinn):</translation>
    </message>
    <message>
        <source>Antialiased</source>
        <translation>Kantenglättung</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Gamma:</source>
        <translation>Gamma:</translation>
    </message>
</context>
<context>
    <name>leafrun::ImageOpenDialog</name>
    <message>
        <source>%1 x %2
%3 bit
%4 page(s)</source>
        <translation>%1 × %2
%3 Bit
%4 Seite(n)</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
</context>
<context>
    <name>leafrun::ThumbnailGrid</name>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>, blank</source>
        <translatorcomment>Appended to a page&apos;s name for screen readers (&quot;Page 3, blank&quot;).</translatorcomment>
        <translation>, leer</translation>
    </message>
    <message>
        <source>, %1 pages selected</source>
        <translation>, %1 Seiten ausgewählt</translation>
    </message>
    <message>
        <source>blank</source>
        <translatorcomment>Badge drawn on the thumbnail of a page that looks blank; keep it short.</translatorcomment>
        <translation>leer</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <extracomment>A page&apos;s place in the grid, as a screen reader tells it.</extracomment>
        <translation>Seite %1 von %2</translation>
    </message>
</context>
<context>
    <name>tScanTwain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Unerwarteter Fehler: </translation>
    </message>
    <message>
        <source>the page could not be written</source>
        <translation>die Seite konnte nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>tVuzAruv</name>
    <message>
        <source>%1, page %2: %3</source>
        <translation>%1, Seite %2: %3</translation>
    </message>
    <message>
        <source>Not enough memory</source>
        <translation>Nicht genug Arbeitsspeicher</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is read-only. Replace it anyway ?</source>
        <translation>Die Datei „%1“ ist schreibgeschützt. Trotzdem ersetzen?</translation>
    </message>
    <message>
        <source>There was an error while saving file...
</source>
        <translation>Beim Speichern der Datei ist ein Fehler aufgetreten...
</translation>
    </message>
    <message>
        <source>This is not a session file</source>
        <translation>Dies ist keine Sitzungsdatei</translation>
    </message>
    <message>
        <source>PDF (Adobe Portable Document)</source>
        <translatorcomment>A format&apos;s own name; kept as in English.</translatorcomment>
        <translation>PDF (Adobe Portable Document)</translation>
    </message>
    <message>
        <source>PS (Postscript)</source>
        <translation>PS (PostScript)</translation>
    </message>
    <message>
        <source>TIFF image</source>
        <translation>TIFF-Bild</translation>
    </message>
</context>
</TS>
