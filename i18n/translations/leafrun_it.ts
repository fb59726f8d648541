<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>DialogService</name>
    <message>
        <source>Confirm</source>
        <translation>Conferma</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informazione</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Errore</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avviso</translation>
    </message>
</context>
<context>
    <name>DocumentRecovery</name>
    <message>
        <source>The journal of an earlier run, &quot;%1&quot;, cannot be used: %2.</source>
        <translatorcomment>&quot;Journal&quot;: the file in which Leafrun records the document&apos;s changes, for recovery after a crash.</translatorcomment>
        <translation>Il registro di un’esecuzione precedente, «%1», non è utilizzabile: %2.</translation>
    </message>
    <message>
        <source> It was moved to &quot;%1&quot;.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> È stato spostato in «%1».</translation>
    </message>
    <message>
        <source> Leafrun starts with a new document.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> Leafrun inizia con un nuovo documento.</translation>
    </message>
    <message>
        <source>Leafrun cannot keep the document for recovery after a crash: </source>
        <translatorcomment>The reason follows after the colon and the space.</translatorcomment>
        <translation>Leafrun non può conservare il documento per recuperarlo dopo un arresto anomalo: </translation>
    </message>
    <message>
        <source>Leafrun did not close properly. Restore the document of the last run (%1 pages)?</source>
        <translation>Leafrun non è stato chiuso correttamente. Ripristinare il documento dell’ultima esecuzione (%1 pagine)?</translation>
    </message>
    <message>
        <source>These pages could not be restored:
</source>
        <translation>Non è stato possibile ripristinare queste pagine:
</translation>
    </message>
    <message>
        <source>Leafrun cannot keep a copy of the document for recovery after a crash: </source>
        <translation>Leafrun non può conservare una copia del documento per recuperarlo dopo un arresto anomalo: </translation>
    </message>
</context>
<context>
    <name>ErrorGuard</name>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>Si è verificato un errore imprevisto.</translation>
    </message>
</context>
<context>
    <name>HtmlHelp</name>
    <message>
        <source>Warning!</source>
        <translation>Attenzione!</translation>
    </message>
    <message>
        <source>Unable to view HTML help (*.chm). Get new &quot;%1&quot; library (Debian package libchm1).</source>
        <translation>Impossibile visualizzare la guida HTML (*.chm). Installa la libreria «%1» (pacchetto Debian libchm1).</translation>
    </message>
    <message>
        <source>%1 is not a help file that can be shown.</source>
        <translation>%1 non è un file della guida visualizzabile.</translation>
    </message>
</context>
<context>
    <name>IETW</name>
    <message>
        <source>Operation worked.</source>
        <translation>Operazione riuscita.</translation>
    </message>
    <message>
        <source>General failure. Unload Source immediately.</source>
        <translatorcomment>TWAIN condition codes: &quot;Source&quot; is the scanner&apos;s TWAIN driver, &quot;Source Manager&quot; the TWAIN manager.</translatorcomment>
        <translation>Errore generale. Scaricare subito la sorgente.</translation>
    </message>
    <message>
        <source>Not enough memory to complete operation.</source>
        <translation>Memoria insufficiente per completare l’operazione.</translation>
    </message>
    <message>
        <source>Source Manager unable to find the specified Source.</source>
        <translation>Il gestore delle sorgenti non trova la sorgente indicata.</translation>
    </message>
    <message>
        <source>Source is connected to maximum supported number of applications.</source>
        <translation>La sorgente è già collegata al numero massimo di applicazioni.</translation>
    </message>
    <message>
        <source>Source or Source Manager reported an error to the user and handled the error; no application action required.</source>
        <translation>La sorgente o il gestore delle sorgenti ha segnalato e gestito un errore; l’applicazione non deve fare nulla.</translation>
    </message>
    <message>
        <source>Capability not supported by Source or operation (get,set) is not supported on capability, or capability had dependencies on other capabilities and cannot be operated upon at this time</source>
        <translation>La sorgente non supporta la capacità, l’operazione (lettura, impostazione) non è supportata per la capacità, oppure la capacità dipende da altre e ora non è utilizzabile</translation>
    </message>
    <message>
        <source>Unrecognized operation triplet.</source>
        <translation>Tripletta di operazione non riconosciuta.</translation>
    </message>
    <message>
        <source>Data parameter out of supported range.</source>
        <translation>Parametro dei dati fuori dall’intervallo supportato.</translation>
    </message>
    <message>
        <source>Illegal operation for current Source Manager Source state.</source>
        <translation>Operazione non consentita nello stato attuale del gestore delle sorgenti e della sorgente.</translation>
    </message>
    <message>
        <source>Unknown destination in DSM_Entry.</source>
        <translation>Destinazione sconosciuta in DSM_Entry.</translation>
    </message>
    <message>
        <source>Capability not supported by Source.</source>
        <translation>Capacità non supportata dalla sorgente.</translation>
    </message>
    <message>
        <source>Operation not supported on capability.</source>
        <translation>Operazione non supportata per questa capacità.</translation>
    </message>
    <message>
        <source>Capability has dependencies on other capabilities and cannot be operated upon at this time.</source>
        <translation>La capacità dipende da altre capacità e ora non è utilizzabile.</translation>
    </message>
    <message>
        <source>File System operation is denied (file is protected).</source>
        <translation>Operazione sul file system negata (il file è protetto).</translation>
    </message>
    <message>
        <source>Operation failed because file already exists.</source>
        <translation>Operazione non riuscita: il file esiste già.</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>File non trovato.</translation>
    </message>
    <message>
        <source>Operation failed because directory is not empty.</source>
        <translation>Operazione non riuscita: la cartella non è vuota.</translation>
    </message>
    <message>
        <source>Transfer failed because of a feeder error</source>
        <translation>Trasferimento non riuscito per un errore dell’alimentatore</translation>
    </message>
    <message>
        <source>Unknown Condition </source>
        <translatorcomment>The TWAIN condition code number follows after the space.</translatorcomment>
        <translation>Condizione sconosciuta </translation>
    </message>
</context>
<context>
    <name>TextTable</name>
    <message>
        <source>Click &quot;next&quot; to continue.</source>
        <comment>0 ClickNextToContinue</comment>
        <translatorcomment>The quoted word must match the translation of the Next button (string 7). Italian texts address the user as &quot;tu&quot; (Fai clic, Vuoi), as current desktop software does; the others use the polite form (Sie, vous, usted, você).</translatorcomment>
        <translation>Fai clic su «Avanti» per continuare.</translation>
    </message>
    <message>
        <source>Check Leafrun website for available updates</source>
        <comment>4 CheckForUpdates</comment>
        <translation>Cerca aggiornamenti sul sito web di Leafrun</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>5 Help</comment>
        <translation>Aiuto</translation>
    </message>
    <message>
        <source>Select a specified language for the program interface</source>
        <comment>6 SelectLanguage</comment>
        <translation>Scegli la lingua dell’interfaccia</translation>
    </message>
    <message>
        <source>Next</source>
        <comment>7 Next</comment>
        <translation>Avanti</translation>
    </message>
    <message>
        <source>Document and Source definition</source>
        <comment>9 DocumentAndSourceDefinition</comment>
        <translation>Documento e sorgente</translation>
    </message>
    <message>
        <source>Start a new document or retrieve a previous session and select a scanning device.</source>
        <comment>10 DocumentAndSourceExplanation</comment>
        <translation>Inizia un nuovo documento o riprendi una sessione precedente e scegli uno scanner.</translation>
    </message>
    <message>
        <source>Document</source>
        <comment>11 Document</comment>
        <translation>Documento</translation>
    </message>
    <message>
        <source>New document</source>
        <comment>12 NewDocument</comment>
        <translation>Nuovo documento</translation>
    </message>
    <message>
        <source>Saved session...</source>
        <comment>13 SavedSession</comment>
        <translation>Sessione salvata...</translation>
    </message>
    <message>
        <source>Source</source>
        <comment>14 Source</comment>
        <translatorcomment>The scanning device (TWAIN source) the pages come from. &quot;Sorgente&quot; (the TWAIN term) rather than &quot;Origine&quot;.</translatorcomment>
        <translation>Sorgente</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>15 Exit</comment>
        <translation>Esci</translation>
    </message>
    <message>
        <source>Page configuration</source>
        <comment>16 PageConfiguration</comment>
        <translatorcomment>The page where pages are scanned, imported and arranged; not a literal &quot;configuration&quot;.</translatorcomment>
        <translation>Preparazione delle pagine</translation>
    </message>
    <message>
        <source>Scan your document pages or import from image files on disk.</source>
        <comment>17 PageConfigurationExplanation</comment>
        <translation>Scansiona le pagine del documento o importa file immagine dal disco.</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>18 Scan</comment>
        <translatorcomment>&quot;Scansiona&quot; (modern usage) rather than &quot;Acquisisci&quot;.</translatorcomment>
        <translation>Scansiona</translation>
    </message>
    <message>
        <source>Import...</source>
        <comment>19 Import</comment>
        <translation>Importa...</translation>
    </message>
    <message>
        <source>Previous</source>
        <comment>20 Previous</comment>
        <translation>Indietro</translation>
    </message>
    <message>
        <source>Save session file</source>
        <comment>21 SaveSessionFile</comment>
        <translation>Salva sessione</translation>
    </message>
    <message>
        <source>Loading...</source>
        <comment>22 Loading</comment>
        <translation>Caricamento...</translation>
    </message>
    <message>
        <source>Output file definition</source>
        <comment>23 OutputFileDefinition</comment>
        <translation>File di destinazione</translation>
    </message>
    <message>
        <source>Select the file format, paper size and compression level to create your output.</source>
        <comment>24 OutputFileExplanation</comment>
        <translation>Scegli il formato del file, il formato della carta e la compressione del documento da creare.</translation>
    </message>
    <message>
        <source>Output</source>
        <comment>25 Output</comment>
        <translatorcomment>&quot;Destinazione&quot; for the output file group; &quot;Uscita&quot; would be literal.</translatorcomment>
        <translation>Destinazione</translation>
    </message>
    <message>
        <source>File name</source>
        <comment>26 FileName</comment>
        <translation>Nome file</translation>
    </message>
    <message>
        <source>Format</source>
        <comment>27 Format</comment>
        <translation>Formato</translation>
    </message>
    <message>
        <source>Paper Size</source>
        <comment>28 PaperSize</comment>
        <translation>Formato carta</translation>
    </message>
    <message>
        <source>Orientation</source>
        <comment>29 Orientation</comment>
        <translation>Orientamento</translation>
    </message>
    <message>
        <source>Portrait</source>
        <comment>30 Portrait</comment>
        <translation>Verticale</translation>
    </message>
    <message>
        <source>Landscape</source>
        <comment>31 Landscape</comment>
        <translation>Orizzontale</translation>
    </message>
    <message>
        <source>File Options</source>
        <comment>32 FileOptions</comment>
        <translation>Opzioni file</translation>
    </message>
    <message>
        <source>Create</source>
        <comment>33 Create</comment>
        <translation>Crea</translation>
    </message>
    <message>
        <source>Summary...</source>
        <comment>34 Summary</comment>
        <translation>Riepilogo...</translation>
    </message>
    <message>
        <source>Compressed (recommended)</source>
        <comment>35 Compressed</comment>
        <translation>Compresso (consigliato)</translation>
    </message>
    <message>
        <source>Create individual file for each page (auto count)</source>
        <comment>36 IndividualFilePerPage</comment>
        <translation>Un file per pagina (numerazione automatica)</translation>
    </message>
    <message>
        <source>Set predefined page suffix for file name</source>
        <comment>37 SetPageSuffix</comment>
        <translatorcomment>Also the label of the prompt for the suffix (with a colon), e.g. &quot;_Pg_&quot; in report_Pg_1.pdf.</translatorcomment>
        <translation>Suffisso di pagina per il nome del file</translation>
    </message>
    <message>
        <source>Saving...</source>
        <comment>38 Saving</comment>
        <translation>Salvataggio...</translation>
    </message>
    <message>
        <source>View</source>
        <comment>39 View</comment>
        <translation>Visualizza</translation>
    </message>
    <message>
        <source>Adjust</source>
        <comment>40 Adjust</comment>
        <translatorcomment>Menu entry of a page, followed by &quot;...&quot;; opens the image adjustment dialog.</translatorcomment>
        <translation>Regola</translation>
    </message>
    <message>
        <source>Negative</source>
        <comment>41 Negative</comment>
        <translation>Negativo</translation>
    </message>
    <message>
        <source>Drag mode</source>
        <comment>42 DragMode</comment>
        <translation>Modalità trascinamento</translation>
    </message>
    <message>
        <source>Move...</source>
        <comment>43 Move</comment>
        <translation>Sposta...</translation>
    </message>
    <message>
        <source>To...</source>
        <comment>44 MoveTo</comment>
        <translatorcomment>Second step of a move: drops the page chosen with &quot;Move...&quot; at the selected place.</translatorcomment>
        <translation>Qui...</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>45 Delete</comment>
        <translation>Elimina</translation>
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
        <translation>Adatta alla larghezza</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <comment>48 FitToHeight</comment>
        <translation>Adatta all’altezza</translation>
    </message>
    <message>
        <source>Rotate left</source>
        <comment>49 RotateLeft</comment>
        <translation>Ruota a sinistra</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <comment>50 RotateRight</comment>
        <translation>Ruota a destra</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <comment>51 CopyToClipboard</comment>
        <translation>Copia negli appunti</translation>
    </message>
    <message>
        <source>Crop to Selection</source>
        <comment>52 CropToSelection</comment>
        <translation>Ritaglia alla selezione</translation>
    </message>
    <message>
        <source>Paste from clipboard as new layer</source>
        <comment>53 PasteAsLayer</comment>
        <translation>Incolla dagli appunti come nuovo livello</translation>
    </message>
    <message>
        <source>Apply layer into image</source>
        <comment>54 ApplyLayer</comment>
        <translation>Unisci il livello all’immagine</translation>
    </message>
    <message>
        <source>delete layer from image</source>
        <comment>55 DeleteLayer</comment>
        <translatorcomment>The English starts in lower case; the translations use the usual capital.</translatorcomment>
        <translation>Elimina il livello dall’immagine</translation>
    </message>
    <message>
        <source>adjust image</source>
        <comment>56 AdjustImage</comment>
        <translation>Regola l’immagine</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>59 Ok</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>60 Cancel</comment>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Scan settings</source>
        <comment>61 ScanSettings</comment>
        <translation>Impostazioni di scansione</translation>
    </message>
    <message>
        <source>Method</source>
        <comment>62 Method</comment>
        <translation>Metodo</translation>
    </message>
    <message>
        <source>Manufacturer dialog</source>
        <comment>63 ManufacturerDialog</comment>
        <translation>Finestra del produttore</translation>
    </message>
    <message>
        <source>No dialog (application scan)</source>
        <comment>64 NoDialog</comment>
        <translatorcomment>&quot;application scan&quot; means Leafrun drives the scanner itself; the radio button is narrow (half of 387 px).</translatorcomment>
        <translation>Senza finestra (da Leafrun)</translation>
    </message>
    <message>
        <source>Color type</source>
        <comment>65 ColorType</comment>
        <translatorcomment>Label of the colour mode list (line art, greyscale, colour), 112 px wide with its colon.</translatorcomment>
        <translation>Tipo di colore</translation>
    </message>
    <message>
        <source>Resolution (DPI)</source>
        <comment>66 Resolution</comment>
        <translation>Risoluzione (DPI)</translation>
    </message>
    <message>
        <source>Line art (black &amp;white)</source>
        <comment>67 LineArt</comment>
        <translatorcomment>Shown in a drop-down list, where the &quot;&amp;&quot; stays visible as in the English text.</translatorcomment>
        <translation>Tratto (bianco e &amp;nero)</translation>
    </message>
    <message>
        <source>Greyscale</source>
        <comment>68 Greyscale</comment>
        <translation>Scala di grigi</translation>
    </message>
    <message>
        <source>Color</source>
        <comment>69 Color</comment>
        <translation>Colore</translation>
    </message>
    <message>
        <source>Adjust</source>
        <comment>70 ScanAdjust</comment>
        <translatorcomment>Title of the group with brightness and contrast in the scan settings.</translatorcomment>
        <translation>Regolazioni</translation>
    </message>
    <message>
        <source>Brightness</source>
        <comment>71 Brightness</comment>
        <translation>Luminosità</translation>
    </message>
    <message>
        <source>Contrast</source>
        <comment>72 Contrast</comment>
        <translation>Contrasto</translation>
    </message>
    <message>
        <source>B/W Post processing</source>
        <comment>73 BwPostProcessing</comment>
        <translation>Elaborazione bianco e nero</translation>
    </message>
    <message>
        <source>Inverse</source>
        <comment>74 Inverse</comment>
        <translation>Inverti</translation>
    </message>
    <message>
        <source>Options</source>
        <comment>75 Options</comment>
        <translation>Opzioni</translation>
    </message>
    <message>
        <source>PDF Properties</source>
        <comment>76 PdfProperties</comment>
        <translation>Proprietà PDF</translation>
    </message>
    <message>
        <source>Title</source>
        <comment>77 Title</comment>
        <translation>Titolo</translation>
    </message>
    <message>
        <source>Subject</source>
        <comment>78 Subject</comment>
        <translation>Oggetto</translation>
    </message>
    <message>
        <source>Keywords</source>
        <comment>79 Keywords</comment>
        <translation>Parole chiave</translation>
    </message>
    <message>
        <source>Author</source>
        <comment>80 Author</comment>
        <translation>Autore</translation>
    </message>
    <message>
        <source>Upgrade found</source>
        <comment>81 UpgradeFound</comment>
        <translation>Nuova versione disponibile</translation>
    </message>
    <message>
        <source>Open download page in web browser</source>
        <comment>82 OpenDownloadPage</comment>
        <translation>Apri la pagina di download nel browser</translation>
    </message>
    <message>
        <source>Set Options</source>
        <comment>83 SetOptions</comment>
        <translatorcomment>Caption of the language dialog.</translatorcomment>
        <translation>Preferenze</translation>
    </message>
    <message>
        <source>Available languages:</source>
        <comment>84 AvailableLanguages</comment>
        <translation>Lingue disponibili:</translation>
    </message>
    <message>
        <source>The file %0:s was successfully saved.</source>
        <comment>85 FileSaved</comment>
        <translation>Il file %0:s è stato salvato.</translation>
    </message>
    <message>
        <source>Clear all and create another document ?</source>
        <comment>86 ClearAllAndCreateAnother</comment>
        <translation>Cancellare tutto e creare un altro documento?</translation>
    </message>
    <message>
        <source>Scan another page ?</source>
        <comment>87 ScanAnotherPage</comment>
        <translation>Scansionare un’altra pagina?</translation>
    </message>
    <message>
        <source>Page %0:s will be deleted. Continue ?</source>
        <comment>88 PageWillBeDeleted</comment>
        <translation>La pagina %0:s verrà eliminata. Continuare?</translation>
    </message>
    <message>
        <source>The file &quot;%0:s&quot; already exists. Do you wish to overwrite it ?</source>
        <comment>89 FileExistsOverwrite</comment>
        <translation>Il file «%0:s» esiste già. Vuoi sovrascriverlo?</translation>
    </message>
    <message>
        <source>This will close this application. Do you wish to continue?</source>
        <comment>90 CloseApplication</comment>
        <translation>Leafrun verrà chiuso. Vuoi continuare?</translation>
    </message>
    <message>
        <source>No update is currently available.</source>
        <comment>91 NoUpdateAvailable</comment>
        <translation>Al momento non è disponibile alcun aggiornamento.</translation>
    </message>
    <message>
        <source>You loaded a saved session. Do you want to update &quot;%0:s&quot; now ?</source>
        <comment>92 UpdateSavedSession</comment>
        <translation>Hai caricato una sessione salvata. Vuoi aggiornare «%0:s» ora?</translation>
    </message>
    <message>
        <source>The selected area has been copied to the clipboard.</source>
        <comment>93 AreaCopied</comment>
        <translation>L’area selezionata è stata copiata negli appunti.</translation>
    </message>
    <message>
        <source>The selected area will become the current page. Changes cannot be reversed. Do you wish to proceed?</source>
        <comment>94 SelectionBecomesPage</comment>
        <translation>L’area selezionata diventerà la pagina corrente. La modifica non può essere annullata. Vuoi procedere?</translation>
    </message>
    <message>
        <source>Changes were made to this page. Apply changes?</source>
        <comment>95 ApplyChanges</comment>
        <translation>Questa pagina è stata modificata. Applicare le modifiche?</translation>
    </message>
    <message>
        <source>%0:s (build %1:s) is available for download.</source>
        <comment>100 UpdateAvailable</comment>
        <translatorcomment>&quot;build&quot; kept in English.</translatorcomment>
        <translation>%0:s (build %1:s) è disponibile per il download.</translation>
    </message>
    <message>
        <source>Page</source>
        <comment>101 Page</comment>
        <translatorcomment>Caption above each thumbnail, followed by a space and the page number: &quot;Page 3&quot;.</translatorcomment>
        <translation>Pagina</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>102 Yes</comment>
        <translation>Sì</translation>
    </message>
    <message>
        <source>No</source>
        <comment>103 No</comment>
        <translation>No</translation>
    </message>
    <message>
        <source>Twain Acquisition</source>
        <comment>107 TwainAcquisition</comment>
        <translation>Acquisizione TWAIN</translation>
    </message>
    <message>
        <source>Enable explicit driver session opening</source>
        <comment>108 EnableExplicitSessionOpening</comment>
        <translation>Apri esplicitamente la sessione del driver</translation>
    </message>
    <message>
        <source>Enable progress indicator</source>
        <comment>109 EnableProgressIndicator</comment>
        <translation>Mostra l’avanzamento</translation>
    </message>
    <message>
        <source>Compatibility mode</source>
        <comment>110 CompatibilityMode</comment>
        <translation>Modalità compatibilità</translation>
    </message>
    <message>
        <source>Storage</source>
        <comment>111 Storage</comment>
        <translation>Archiviazione</translation>
    </message>
    <message>
        <source>Keep all images in memory (use Memory Mode)</source>
        <comment>112 KeepImagesInMemory</comment>
        <translation>Tieni tutte le immagini in memoria (modalità memoria)</translation>
    </message>
    <message>
        <source>Automatically check for update on opening</source>
        <comment>113 AutoCheckForUpdate</comment>
        <translation>Cerca aggiornamenti all’avvio</translation>
    </message>
    <message>
        <source>Negociate parameters with device</source>
        <comment>114 NegotiateWithDevice</comment>
        <translation>Negozia i parametri con il dispositivo</translation>
    </message>
    <message>
        <source>%0:d file(s) were saved. %1:d file(s) were ignored.</source>
        <comment>115 FilesSavedAndIgnored</comment>
        <translatorcomment>Written as &quot;label: number&quot; so that one form fits every count.</translatorcomment>
        <translation>File salvati: %0:d. File ignorati: %1:d.</translation>
    </message>
    <message>
        <source>Create &amp;&amp; close</source>
        <comment>116 CreateAndClose</comment>
        <translatorcomment>&quot;&amp;&amp;&quot; shows one &quot;&amp;&quot; on the button.</translatorcomment>
        <translation>Crea &amp;&amp; chiudi</translation>
    </message>
    <message>
        <source>%0:s is not a valid file name.</source>
        <comment>117 InvalidFileName</comment>
        <translation>%0:s non è un nome di file valido.</translation>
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
        <translation>Lingue disponibili</translation>
    </message>
    <message>
        <source>The texts of %1 could not be loaded from %2.</source>
        <translatorcomment>%1 is the language&apos;s own name (e.g. Deutsch), %2 a folder.</translatorcomment>
        <translation>Non è stato possibile caricare i testi in %1 da %2.</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Errore imprevisto: </translation>
    </message>
    <message>
        <source>Delete the %1 selected pages ?</source>
        <translation>Eliminare le %1 pagine selezionate?</translation>
    </message>
    <message>
        <source>Leafrun saved session files (*.sis)</source>
        <translation>Sessioni salvate di Leafrun (*.sis)</translation>
    </message>
    <message>
        <source>All graphics</source>
        <translation>Tutte le immagini</translation>
    </message>
    <message>
        <source>TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)</source>
        <translation>Immagine TIFF (TIF;TIFF;FAX;G3N;G3F)</translation>
    </message>
    <message>
        <source>JPEG Bitmap (JPG;JPEG;JPE)</source>
        <translation>Immagine JPEG (JPG;JPEG;JPE)</translation>
    </message>
    <message>
        <source>PaintBrush (PCX)</source>
        <translation>PaintBrush (PCX)</translation>
    </message>
    <message>
        <source>Windows Bitmap (BMP;DIB;RLE)</source>
        <translation>Bitmap di Windows (BMP;DIB;RLE)</translation>
    </message>
    <message>
        <source>Windows Icon (ICO)</source>
        <translation>Icona di Windows (ICO)</translation>
    </message>
    <message>
        <source>Windows Cursor (CUR)</source>
        <translation>Cursore di Windows (CUR)</translation>
    </message>
    <message>
        <source>Portable Network Graphics (PNG)</source>
        <translation>Portable Network Graphics (PNG)</translation>
    </message>
    <message>
        <source>Windows Metafile (WMF)</source>
        <translation>Metafile di Windows (WMF)</translation>
    </message>
    <message>
        <source>Enhanced Windows Metafile (EMF)</source>
        <translation>Metafile avanzato di Windows (EMF)</translation>
    </message>
    <message>
        <source>Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)</source>
        <translation>Immagine Targa (TGA;TARGA;VDA;ICB;VST;PIX)</translation>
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
        <translation>Flusso di codice JPEG 2000 (J2K;JPC;J2C)</translation>
    </message>
    <message>
        <source>Video for Windows (AVI)</source>
        <translation>Video per Windows (AVI)</translation>
    </message>
    <message>
        <source>%1 files (*%2)</source>
        <translatorcomment>%1 is the format&apos;s name from the Format list, e.g. &quot;PDF (Adobe Portable Document)&quot;.</translatorcomment>
        <translation>File %1 (*%2)</translation>
    </message>
    <message>
        <source>The session could not be loaded.
</source>
        <translation>Non è stato possibile caricare la sessione.
</translation>
    </message>
    <message>
        <source>These files could not be imported:
</source>
        <translation>Non è stato possibile importare questi file:
</translation>
    </message>
    <message>
        <source>Rotate &amp;left</source>
        <translation>Ruota a &amp;sinistra</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the left</source>
        <translation>Ruota le pagine selezionate di un quarto di giro a sinistra</translation>
    </message>
    <message>
        <source>Rotate &amp;right</source>
        <translation>Ruota a &amp;destra</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the right</source>
        <translation>Ruota le pagine selezionate di un quarto di giro a destra</translation>
    </message>
    <message>
        <source>Rotate 180°</source>
        <translation>Ruota di 180°</translation>
    </message>
    <message>
        <source>Turn the selected pages upside down</source>
        <translation>Capovolgi le pagine selezionate</translation>
    </message>
    <message>
        <source>Flip left to right</source>
        <translation>Rifletti orizzontalmente</translation>
    </message>
    <message>
        <source>Mirror the selected pages left to right</source>
        <translation>Rifletti le pagine selezionate da sinistra a destra</translation>
    </message>
    <message>
        <source>Flip top to bottom</source>
        <translation>Rifletti verticalmente</translation>
    </message>
    <message>
        <source>Mirror the selected pages top to bottom</source>
        <translation>Rifletti le pagine selezionate dall’alto in basso</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>Seleziona &amp;tutto</translation>
    </message>
    <message>
        <source>Select every page</source>
        <translation>Seleziona tutte le pagine</translation>
    </message>
    <message>
        <source>Select blank pages</source>
        <translation>Seleziona pagine vuote</translation>
    </message>
    <message>
        <source>Select the pages marked blank, to check or delete them</source>
        <translation>Seleziona le pagine segnate come vuote, per controllarle o eliminarle</translation>
    </message>
    <message>
        <source>Reverse order</source>
        <translation>Inverti l’ordine</translation>
    </message>
    <message>
        <source>Reverse the order of the selected pages, or of all pages</source>
        <translation>Inverti l’ordine delle pagine selezionate o di tutte le pagine</translation>
    </message>
    <message>
        <source>Interleave fronts and backs</source>
        <translatorcomment>Puts each back page after its front page after a duplex scan in two passes.</translatorcomment>
        <translation>Alterna fronte e retro</translation>
    </message>
    <message>
        <source>The first half are fronts, the second half backs: put each back after its front</source>
        <translation>La prima metà sono fronti, la seconda retri: ogni retro va dopo il suo fronte</translation>
    </message>
    <message>
        <source>Backs scanned in reverse order</source>
        <translation>Retri scansionati in ordine inverso</translation>
    </message>
    <message>
        <source>The stack was turned over for the backs, so the last page is the back of the first</source>
        <translation>La pila è stata girata per i retri, quindi l’ultima pagina è il retro della prima</translation>
    </message>
    <message>
        <source>Insert new pages after the selected page</source>
        <translation>Inserisci le nuove pagine dopo quella selezionata</translation>
    </message>
    <message>
        <source>Scanned and imported pages go after the selected page instead of at the end</source>
        <translation>Le pagine scansionate e importate vanno dopo quella selezionata anziché in fondo</translation>
    </message>
    <message>
        <source>No page is marked blank.</source>
        <translation>Nessuna pagina è segnata come vuota.</translation>
    </message>
    <message>
        <source>Recent sessions:</source>
        <translation>Sessioni recenti:</translation>
    </message>
    <message>
        <source>Recent sessions</source>
        <translation>Sessioni recenti</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Rimuovi dall’elenco</translation>
    </message>
    <message>
        <source>The file is missing.</source>
        <translation>Il file non esiste più.</translation>
    </message>
    <message>
        <source>Searching for sources…</source>
        <translation>Ricerca delle sorgenti…</translation>
    </message>
    <message>
        <source>Straighten</source>
        <translatorcomment>the button under Import that opens Deskew, Remove borders and Fix orientation; it is narrow</translatorcomment>
        <translation>Raddrizza</translation>
    </message>
    <message>
        <source>Deskew, remove borders or fix the orientation of the selected pages</source>
        <translation>Raddrizza le pagine selezionate, rimuovi i bordi o correggi l&apos;orientamento</translation>
    </message>
    <message>
        <source>Deskew</source>
        <translation>Correggi inclinazione</translation>
    </message>
    <message>
        <source>Straighten the selected pages so that their lines of text are level</source>
        <translation>Raddrizza le pagine selezionate in modo che le righe di testo siano orizzontali</translation>
    </message>
    <message>
        <source>Remove borders</source>
        <translation>Rimuovi bordi</translation>
    </message>
    <message>
        <source>Turn the dark borders the scanner left around the selected pages white</source>
        <translation>Rendi bianchi i bordi scuri lasciati dallo scanner attorno alle pagine selezionate</translation>
    </message>
    <message>
        <source>Fix orientation</source>
        <translation>Correggi orientamento</translation>
    </message>
    <message>
        <source>Turn the selected pages that were scanned upside down or sideways</source>
        <translation>Ruota le pagine selezionate acquisite capovolte o di lato</translation>
    </message>
    <message>
        <source>Deskew new pages</source>
        <translation>Correggi l&apos;inclinazione delle nuove pagine</translation>
    </message>
    <message>
        <source>Straighten each scanned or imported page as it arrives</source>
        <translation>Raddrizza ogni pagina acquisita o importata appena arriva</translation>
    </message>
    <message>
        <source>Remove borders of new pages</source>
        <translation>Rimuovi i bordi delle nuove pagine</translation>
    </message>
    <message>
        <source>Whiten the dark borders of each scanned or imported page as it arrives</source>
        <translation>Sbianca i bordi scuri di ogni pagina acquisita o importata appena arriva</translation>
    </message>
    <message>
        <source>Fix orientation of new pages</source>
        <translation>Correggi l&apos;orientamento delle nuove pagine</translation>
    </message>
    <message>
        <source>Turn each scanned or imported page upright as it arrives</source>
        <translation>Raddrizza il verso di ogni pagina acquisita o importata appena arriva</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translatorcomment>the accelerator letter must differ from the other entries of the page menu</translatorcomment>
        <translation>&amp;Annulla</translation>
    </message>
    <message>
        <source>Undo the last change to the pages (Ctrl+Z)</source>
        <translation>Annulla l&apos;ultima modifica alle pagine (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Re&amp;do</source>
        <translation>&amp;Ripristina</translation>
    </message>
    <message>
        <source>Redo the change that was undone last (Ctrl+Shift+Z)</source>
        <translation>Ripristina l&apos;ultima modifica annullata (Ctrl+Maiusc+Z)</translation>
    </message>
    <message>
        <source>The selected pages needed no change.</source>
        <translation>Le pagine selezionate non avevano bisogno di modifiche.</translation>
    </message>
    <message>
        <source>Make text searchable (OCR)</source>
        <translatorcomment>the check box on the output page beside &quot;Compressed (recommended)&quot;</translatorcomment>
        <translation>Testo ricercabile (OCR)</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Lingue</translation>
    </message>
    <message>
        <source>The languages of the pages&apos; text; tick several for pages that mix them</source>
        <translation>Le lingue del testo delle pagine; spuntane più di una per pagine che le mescolano</translation>
    </message>
    <message>
        <source>Text languages</source>
        <translation>Lingue del testo</translation>
    </message>
    <message>
        <source>No language for text recognition is installed. Install the Debian package %1 to make searchable PDFs.</source>
        <translation>Nessuna lingua installata per il riconoscimento del testo. Installa il pacchetto Debian %1 per creare PDF ricercabili.</translation>
    </message>
    <message>
        <source>Recognise the text of the pages while you work, so that the PDF can be searched and its text copied</source>
        <translation>Riconosce il testo delle pagine mentre lavori, così che nel PDF si possa cercare e copiare il testo</translation>
    </message>
    <message>
        <source>The text of the pages cannot be recognised: the language data did not load.
%1</source>
        <translation>Il testo delle pagine non può essere riconosciuto: i dati della lingua non sono stati caricati.
%1</translation>
    </message>
    <message>
        <source>Text recognition</source>
        <translation>Riconoscimento del testo</translation>
    </message>
    <message>
        <source>The file was written, but these pages have no searchable text:
</source>
        <translation>Il file è stato scritto, ma queste pagine non hanno testo ricercabile:
</translation>
    </message>
</context>
<context>
    <name>TfrmOptionsPDF</name>
    <message>
        <source>File size</source>
        <translation>Dimensione del file</translation>
    </message>
    <message>
        <source>&amp;Standard</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>S&amp;maller</source>
        <translation>Più &amp;piccolo</translation>
    </message>
    <message>
        <source>JBIG2 for black-and-white, grey as grey, Flate where it wins</source>
        <translation>JBIG2 per il bianco e nero, grigio come grigio, Flate dove è più compatto</translation>
    </message>
    <message>
        <source>&amp;Archival (PDF/A-2b)</source>
        <translation>&amp;Archiviazione (PDF/A-2b)</translation>
    </message>
</context>
<context>
    <name>TfrmView</name>
    <message>
        <source>The page file %1 could not be %2: %3</source>
        <translatorcomment>%2 is &quot;read&quot; or &quot;written&quot; (translated below); the two must make one sentence.</translatorcomment>
        <translation>Non è stato possibile %2 il file di pagina %1: %3</translation>
    </message>
    <message>
        <source>First</source>
        <translation>Prima pagina</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Ultima pagina</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Pagina</translation>
    </message>
    <message>
        <source>read</source>
        <translation>leggere</translation>
    </message>
    <message>
        <source>%1 x %2 pixels</source>
        <translation>%1 × %2 pixel</translation>
    </message>
    <message>
        <source>%1 bit(s)</source>
        <translation>%1 bit</translation>
    </message>
    <message>
        <source>%1 DPI</source>
        <translation>%1 DPI</translation>
    </message>
    <message>
        <source>The clipboard holds no image.</source>
        <translation>Gli appunti non contengono immagini.</translation>
    </message>
    <message>
        <source>The image on the clipboard is too large to paste (%1 x %2 pixels).</source>
        <translation>L’immagine negli appunti è troppo grande per essere incollata (%1 × %2 pixel).</translation>
    </message>
    <message>
        <source>written</source>
        <translation>scrivere</translation>
    </message>
</context>
<context>
    <name>leafrun::ImageAdjustDialog</name>
    <message>
        <source>Adjust image</source>
        <translation>Regola l’immagine</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Originale</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Risultato</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contrasto</translation>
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
        <translation>Equalizzazione</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Rotazione</translation>
    </message>
    <message>
        <source>Gamma Correction</source>
        <translation>Correzione gamma</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Ripristina</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Luminosità</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Tonalità</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturazione</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valore</translation>
    </message>
    <message>
        <source>Lightness</source>
        <translatorcomment>&quot;Lightness&quot; of HSL; German and Italian use the same word as for Brightness, on another tab.</translatorcomment>
        <translation>Luminosità</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rosso</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blu</translation>
    </message>
    <message>
        <source>Equalize the histogram</source>
        <translation>Equalizza l’istogramma</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Angolo</translation>
    </message>
    <message>
        <source>Angle (degrees, counter-clockwise):</source>
        <translation>Angolo (gradi, senso antiorario):</translation>
    </message>
    <message>
        <source>Antialiased</source>
        <translation>Antialiasing</translation>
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
%3 bit
%4 pagina/e</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Anteprima</translation>
    </message>
</context>
<context>
    <name>leafrun::ThumbnailGrid</name>
    <message>
        <source>Pages</source>
        <translation>Pagine</translation>
    </message>
    <message>
        <source>, blank</source>
        <translatorcomment>Appended to a page&apos;s name for screen readers (&quot;Page 3, blank&quot;).</translatorcomment>
        <translation>, vuota</translation>
    </message>
    <message>
        <source>, %1 pages selected</source>
        <translation>, %1 pagine selezionate</translation>
    </message>
    <message>
        <source>blank</source>
        <translatorcomment>Badge drawn on the thumbnail of a page that looks blank; keep it short.</translatorcomment>
        <translation>vuota</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <extracomment>A page&apos;s place in the grid, as a screen reader tells it.</extracomment>
        <translation>Pagina %1 di %2</translation>
    </message>
</context>
<context>
    <name>tScanTwain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Errore imprevisto: </translation>
    </message>
    <message>
        <source>the page could not be written</source>
        <translation>non è stato possibile scrivere la pagina</translation>
    </message>
</context>
<context>
    <name>tVuzAruv</name>
    <message>
        <source>%1, page %2: %3</source>
        <translation>%1, pagina %2: %3</translation>
    </message>
    <message>
        <source>Not enough memory</source>
        <translation>Memoria insufficiente</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is read-only. Replace it anyway ?</source>
        <translation>Il file «%1» è di sola lettura. Sostituirlo comunque?</translation>
    </message>
    <message>
        <source>There was an error while saving file...
</source>
        <translation>Si è verificato un errore durante il salvataggio del file...
</translation>
    </message>
    <message>
        <source>This is not a session file</source>
        <translation>Non è un file di sessione</translation>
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
        <translation>Immagine TIFF</translation>
    </message>
</context>
</TS>
