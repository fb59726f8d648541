<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>DialogService</name>
    <message>
        <source>Confirm</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
</context>
<context>
    <name>DocumentRecovery</name>
    <message>
        <source>The journal of an earlier run, &quot;%1&quot;, cannot be used: %2.</source>
        <translatorcomment>&quot;Journal&quot;: the file in which Leafrun records the document&apos;s changes, for recovery after a crash.</translatorcomment>
        <translation>Le journal d’une exécution précédente, «&#xa0;%1&#xa0;», est inutilisable&#xa0;: %2.</translation>
    </message>
    <message>
        <source> It was moved to &quot;%1&quot;.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> Il a été déplacé vers «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source> Leafrun starts with a new document.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> Leafrun démarre avec un nouveau document.</translation>
    </message>
    <message>
        <source>Leafrun cannot keep the document for recovery after a crash: </source>
        <translatorcomment>The reason follows after the colon and the space.</translatorcomment>
        <translation>Leafrun ne peut pas conserver le document pour le restaurer après un plantage&#xa0;: </translation>
    </message>
    <message>
        <source>Leafrun did not close properly. Restore the document of the last run (%1 pages)?</source>
        <translation>Leafrun ne s’est pas fermé correctement. Restaurer le document de la dernière exécution (%1 pages)&#xa0;?</translation>
    </message>
    <message>
        <source>These pages could not be restored:
</source>
        <translation>Ces pages n’ont pas pu être restaurées&#xa0;:
</translation>
    </message>
    <message>
        <source>Leafrun cannot keep a copy of the document for recovery after a crash: </source>
        <translation>Leafrun ne peut pas conserver de copie du document pour le restaurer après un plantage&#xa0;: </translation>
    </message>
</context>
<context>
    <name>ErrorGuard</name>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>Une erreur inattendue s’est produite.</translation>
    </message>
</context>
<context>
    <name>HtmlHelp</name>
    <message>
        <source>Warning!</source>
        <translation>Attention&#xa0;!</translation>
    </message>
    <message>
        <source>Unable to view HTML help (*.chm). Get new &quot;%1&quot; library (Debian package libchm1).</source>
        <translation>Impossible d’afficher l’aide HTML (*.chm). Installez la bibliothèque «&#xa0;%1&#xa0;» (paquet Debian libchm1).</translation>
    </message>
    <message>
        <source>%1 is not a help file that can be shown.</source>
        <translation>%1 n’est pas un fichier d’aide affichable.</translation>
    </message>
</context>
<context>
    <name>IETW</name>
    <message>
        <source>Operation worked.</source>
        <translation>L’opération a réussi.</translation>
    </message>
    <message>
        <source>General failure. Unload Source immediately.</source>
        <translatorcomment>TWAIN condition codes: &quot;Source&quot; is the scanner&apos;s TWAIN driver, &quot;Source Manager&quot; the TWAIN manager.</translatorcomment>
        <translation>Échec général. Déchargez immédiatement la source.</translation>
    </message>
    <message>
        <source>Not enough memory to complete operation.</source>
        <translation>Mémoire insuffisante pour terminer l’opération.</translation>
    </message>
    <message>
        <source>Source Manager unable to find the specified Source.</source>
        <translation>Le gestionnaire de sources ne trouve pas la source indiquée.</translation>
    </message>
    <message>
        <source>Source is connected to maximum supported number of applications.</source>
        <translation>La source est déjà connectée au nombre maximal d’applications.</translation>
    </message>
    <message>
        <source>Source or Source Manager reported an error to the user and handled the error; no application action required.</source>
        <translation>La source ou le gestionnaire de sources a signalé et traité une erreur&#xa0;; l’application n’a rien à faire.</translation>
    </message>
    <message>
        <source>Capability not supported by Source or operation (get,set) is not supported on capability, or capability had dependencies on other capabilities and cannot be operated upon at this time</source>
        <translation>Capacité non prise en charge par la source, opération (lecture, écriture) non prise en charge pour cette capacité, ou capacité dépendante d’autres capacités et inutilisable pour le moment</translation>
    </message>
    <message>
        <source>Unrecognized operation triplet.</source>
        <translation>Triplet d’opération non reconnu.</translation>
    </message>
    <message>
        <source>Data parameter out of supported range.</source>
        <translation>Paramètre de données hors de la plage prise en charge.</translation>
    </message>
    <message>
        <source>Illegal operation for current Source Manager Source state.</source>
        <translation>Opération interdite dans l’état actuel du gestionnaire de sources et de la source.</translation>
    </message>
    <message>
        <source>Unknown destination in DSM_Entry.</source>
        <translation>Destination inconnue dans DSM_Entry.</translation>
    </message>
    <message>
        <source>Capability not supported by Source.</source>
        <translation>Capacité non prise en charge par la source.</translation>
    </message>
    <message>
        <source>Operation not supported on capability.</source>
        <translation>Opération non prise en charge pour cette capacité.</translation>
    </message>
    <message>
        <source>Capability has dependencies on other capabilities and cannot be operated upon at this time.</source>
        <translation>La capacité dépend d’autres capacités et est inutilisable pour le moment.</translation>
    </message>
    <message>
        <source>File System operation is denied (file is protected).</source>
        <translation>Opération sur le système de fichiers refusée (fichier protégé).</translation>
    </message>
    <message>
        <source>Operation failed because file already exists.</source>
        <translation>L’opération a échoué car le fichier existe déjà.</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>Fichier introuvable.</translation>
    </message>
    <message>
        <source>Operation failed because directory is not empty.</source>
        <translation>L’opération a échoué car le dossier n’est pas vide.</translation>
    </message>
    <message>
        <source>Transfer failed because of a feeder error</source>
        <translation>Le transfert a échoué à cause d’une erreur du chargeur</translation>
    </message>
    <message>
        <source>Unknown Condition </source>
        <translatorcomment>The TWAIN condition code number follows after the space.</translatorcomment>
        <translation>Condition inconnue </translation>
    </message>
</context>
<context>
    <name>TextTable</name>
    <message>
        <source>Click &quot;next&quot; to continue.</source>
        <comment>0 ClickNextToContinue</comment>
        <translatorcomment>The quoted word must match the translation of the Next button (string 7).</translatorcomment>
        <translation>Cliquez sur «&#xa0;Suivant&#xa0;» pour continuer.</translation>
    </message>
    <message>
        <source>Check Leafrun website for available updates</source>
        <comment>4 CheckForUpdates</comment>
        <translation>Rechercher des mises à jour sur le site de Leafrun</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>5 Help</comment>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Select a specified language for the program interface</source>
        <comment>6 SelectLanguage</comment>
        <translation>Choisir la langue de l’interface</translation>
    </message>
    <message>
        <source>Next</source>
        <comment>7 Next</comment>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Document and Source definition</source>
        <comment>9 DocumentAndSourceDefinition</comment>
        <translatorcomment>A page title; shorter than a literal &quot;Définition du document et de la source&quot;.</translatorcomment>
        <translation>Document et source</translation>
    </message>
    <message>
        <source>Start a new document or retrieve a previous session and select a scanning device.</source>
        <comment>10 DocumentAndSourceExplanation</comment>
        <translation>Commencez un nouveau document ou reprenez une session enregistrée, puis choisissez un scanner.</translation>
    </message>
    <message>
        <source>Document</source>
        <comment>11 Document</comment>
        <translation>Document</translation>
    </message>
    <message>
        <source>New document</source>
        <comment>12 NewDocument</comment>
        <translation>Nouveau document</translation>
    </message>
    <message>
        <source>Saved session...</source>
        <comment>13 SavedSession</comment>
        <translation>Session enregistrée...</translation>
    </message>
    <message>
        <source>Source</source>
        <comment>14 Source</comment>
        <translatorcomment>The scanning device (TWAIN source) the pages come from.</translatorcomment>
        <translation>Source</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>15 Exit</comment>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Page configuration</source>
        <comment>16 PageConfiguration</comment>
        <translatorcomment>The page where pages are scanned, imported and arranged; not a literal &quot;configuration&quot;. &quot;Préparation des pages&quot; paraphrases the English.</translatorcomment>
        <translation>Préparation des pages</translation>
    </message>
    <message>
        <source>Scan your document pages or import from image files on disk.</source>
        <comment>17 PageConfigurationExplanation</comment>
        <translation>Numérisez les pages de votre document ou importez des fichiers image du disque.</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>18 Scan</comment>
        <translation>Numériser</translation>
    </message>
    <message>
        <source>Import...</source>
        <comment>19 Import</comment>
        <translation>Importer...</translation>
    </message>
    <message>
        <source>Previous</source>
        <comment>20 Previous</comment>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Save session file</source>
        <comment>21 SaveSessionFile</comment>
        <translation>Enregistrer la session</translation>
    </message>
    <message>
        <source>Loading...</source>
        <comment>22 Loading</comment>
        <translation>Chargement...</translation>
    </message>
    <message>
        <source>Output file definition</source>
        <comment>23 OutputFileDefinition</comment>
        <translation>Fichier de sortie</translation>
    </message>
    <message>
        <source>Select the file format, paper size and compression level to create your output.</source>
        <comment>24 OutputFileExplanation</comment>
        <translation>Choisissez le format de fichier, le format de papier et la compression du document à créer.</translation>
    </message>
    <message>
        <source>Output</source>
        <comment>25 Output</comment>
        <translation>Sortie</translation>
    </message>
    <message>
        <source>File name</source>
        <comment>26 FileName</comment>
        <translation>Nom du fichier</translation>
    </message>
    <message>
        <source>Format</source>
        <comment>27 Format</comment>
        <translation>Format</translation>
    </message>
    <message>
        <source>Paper Size</source>
        <comment>28 PaperSize</comment>
        <translation>Format papier</translation>
    </message>
    <message>
        <source>Orientation</source>
        <comment>29 Orientation</comment>
        <translation>Orientation</translation>
    </message>
    <message>
        <source>Portrait</source>
        <comment>30 Portrait</comment>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>Landscape</source>
        <comment>31 Landscape</comment>
        <translation>Paysage</translation>
    </message>
    <message>
        <source>File Options</source>
        <comment>32 FileOptions</comment>
        <translation>Options du fichier</translation>
    </message>
    <message>
        <source>Create</source>
        <comment>33 Create</comment>
        <translation>Créer</translation>
    </message>
    <message>
        <source>Summary...</source>
        <comment>34 Summary</comment>
        <translation>Résumé...</translation>
    </message>
    <message>
        <source>Compressed (recommended)</source>
        <comment>35 Compressed</comment>
        <translation>Compressé (recommandé)</translation>
    </message>
    <message>
        <source>Create individual file for each page (auto count)</source>
        <comment>36 IndividualFilePerPage</comment>
        <translation>Un fichier par page (numérotation automatique)</translation>
    </message>
    <message>
        <source>Set predefined page suffix for file name</source>
        <comment>37 SetPageSuffix</comment>
        <translatorcomment>Also the label of the prompt for the suffix (with a colon), e.g. &quot;_Pg_&quot; in report_Pg_1.pdf.</translatorcomment>
        <translation>Suffixe de page ajouté au nom du fichier</translation>
    </message>
    <message>
        <source>Saving...</source>
        <comment>38 Saving</comment>
        <translation>Enregistrement...</translation>
    </message>
    <message>
        <source>View</source>
        <comment>39 View</comment>
        <translation>Afficher</translation>
    </message>
    <message>
        <source>Adjust</source>
        <comment>40 Adjust</comment>
        <translatorcomment>Menu entry of a page, followed by &quot;...&quot;; opens the image adjustment dialog.</translatorcomment>
        <translation>Ajuster</translation>
    </message>
    <message>
        <source>Negative</source>
        <comment>41 Negative</comment>
        <translation>Négatif</translation>
    </message>
    <message>
        <source>Drag mode</source>
        <comment>42 DragMode</comment>
        <translatorcomment>&quot;Mode glisser&quot;: the mode in which pages are moved by dragging.</translatorcomment>
        <translation>Mode glisser</translation>
    </message>
    <message>
        <source>Move...</source>
        <comment>43 Move</comment>
        <translation>Déplacer...</translation>
    </message>
    <message>
        <source>To...</source>
        <comment>44 MoveTo</comment>
        <translatorcomment>Second step of a move: drops the page chosen with &quot;Move...&quot; at the selected place.</translatorcomment>
        <translation>Ici...</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>45 Delete</comment>
        <translation>Supprimer</translation>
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
        <translation>Ajuster à la largeur</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <comment>48 FitToHeight</comment>
        <translation>Ajuster à la hauteur</translation>
    </message>
    <message>
        <source>Rotate left</source>
        <comment>49 RotateLeft</comment>
        <translation>Faire pivoter à gauche</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <comment>50 RotateRight</comment>
        <translation>Faire pivoter à droite</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <comment>51 CopyToClipboard</comment>
        <translation>Copier dans le presse-papiers</translation>
    </message>
    <message>
        <source>Crop to Selection</source>
        <comment>52 CropToSelection</comment>
        <translation>Rogner à la sélection</translation>
    </message>
    <message>
        <source>Paste from clipboard as new layer</source>
        <comment>53 PasteAsLayer</comment>
        <translation>Coller le presse-papiers comme nouveau calque</translation>
    </message>
    <message>
        <source>Apply layer into image</source>
        <comment>54 ApplyLayer</comment>
        <translation>Fusionner le calque avec l’image</translation>
    </message>
    <message>
        <source>delete layer from image</source>
        <comment>55 DeleteLayer</comment>
        <translatorcomment>The English starts in lower case; the translations use the usual capital.</translatorcomment>
        <translation>Supprimer le calque de l’image</translation>
    </message>
    <message>
        <source>adjust image</source>
        <comment>56 AdjustImage</comment>
        <translation>Ajuster l’image</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>59 Ok</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>60 Cancel</comment>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Scan settings</source>
        <comment>61 ScanSettings</comment>
        <translation>Paramètres de numérisation</translation>
    </message>
    <message>
        <source>Method</source>
        <comment>62 Method</comment>
        <translation>Méthode</translation>
    </message>
    <message>
        <source>Manufacturer dialog</source>
        <comment>63 ManufacturerDialog</comment>
        <translation>Fenêtre du fabricant</translation>
    </message>
    <message>
        <source>No dialog (application scan)</source>
        <comment>64 NoDialog</comment>
        <translatorcomment>&quot;application scan&quot; means Leafrun drives the scanner itself; the radio button is narrow (half of 387 px).</translatorcomment>
        <translation>Sans fenêtre (par Leafrun)</translation>
    </message>
    <message>
        <source>Color type</source>
        <comment>65 ColorType</comment>
        <translatorcomment>Label of the colour mode list (line art, greyscale, colour), 112 px wide with its colon.</translatorcomment>
        <translation>Couleurs</translation>
    </message>
    <message>
        <source>Resolution (DPI)</source>
        <comment>66 Resolution</comment>
        <translatorcomment>PPP (points par pouce) is the usual French unit name; DPI would do too.</translatorcomment>
        <translation>Résolution (PPP)</translation>
    </message>
    <message>
        <source>Line art (black &amp;white)</source>
        <comment>67 LineArt</comment>
        <translatorcomment>Shown in a drop-down list, where the &quot;&amp;&quot; stays visible as in the English text.</translatorcomment>
        <translation>Trait (noir et &amp;blanc)</translation>
    </message>
    <message>
        <source>Greyscale</source>
        <comment>68 Greyscale</comment>
        <translation>Niveaux de gris</translation>
    </message>
    <message>
        <source>Color</source>
        <comment>69 Color</comment>
        <translation>Couleur</translation>
    </message>
    <message>
        <source>Adjust</source>
        <comment>70 ScanAdjust</comment>
        <translatorcomment>Title of the group with brightness and contrast in the scan settings.</translatorcomment>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Brightness</source>
        <comment>71 Brightness</comment>
        <translation>Luminosité</translation>
    </message>
    <message>
        <source>Contrast</source>
        <comment>72 Contrast</comment>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>B/W Post processing</source>
        <comment>73 BwPostProcessing</comment>
        <translation>Traitement noir et blanc</translation>
    </message>
    <message>
        <source>Inverse</source>
        <comment>74 Inverse</comment>
        <translation>Inverser</translation>
    </message>
    <message>
        <source>Options</source>
        <comment>75 Options</comment>
        <translation>Options</translation>
    </message>
    <message>
        <source>PDF Properties</source>
        <comment>76 PdfProperties</comment>
        <translation>Propriétés PDF</translation>
    </message>
    <message>
        <source>Title</source>
        <comment>77 Title</comment>
        <translation>Titre</translation>
    </message>
    <message>
        <source>Subject</source>
        <comment>78 Subject</comment>
        <translation>Sujet</translation>
    </message>
    <message>
        <source>Keywords</source>
        <comment>79 Keywords</comment>
        <translation>Mots-clés</translation>
    </message>
    <message>
        <source>Author</source>
        <comment>80 Author</comment>
        <translation>Auteur</translation>
    </message>
    <message>
        <source>Upgrade found</source>
        <comment>81 UpgradeFound</comment>
        <translation>Nouvelle version disponible</translation>
    </message>
    <message>
        <source>Open download page in web browser</source>
        <comment>82 OpenDownloadPage</comment>
        <translation>Ouvrir la page de téléchargement dans le navigateur</translation>
    </message>
    <message>
        <source>Set Options</source>
        <comment>83 SetOptions</comment>
        <translatorcomment>Caption of the language dialog.</translatorcomment>
        <translation>Préférences</translation>
    </message>
    <message>
        <source>Available languages:</source>
        <comment>84 AvailableLanguages</comment>
        <translation>Langues disponibles&#xa0;:</translation>
    </message>
    <message>
        <source>The file %0:s was successfully saved.</source>
        <comment>85 FileSaved</comment>
        <translation>Le fichier %0:s a bien été enregistré.</translation>
    </message>
    <message>
        <source>Clear all and create another document ?</source>
        <comment>86 ClearAllAndCreateAnother</comment>
        <translation>Tout effacer et créer un autre document&#xa0;?</translation>
    </message>
    <message>
        <source>Scan another page ?</source>
        <comment>87 ScanAnotherPage</comment>
        <translation>Numériser une autre page&#xa0;?</translation>
    </message>
    <message>
        <source>Page %0:s will be deleted. Continue ?</source>
        <comment>88 PageWillBeDeleted</comment>
        <translation>La page %0:s va être supprimée. Continuer&#xa0;?</translation>
    </message>
    <message>
        <source>The file &quot;%0:s&quot; already exists. Do you wish to overwrite it ?</source>
        <comment>89 FileExistsOverwrite</comment>
        <translation>Le fichier «&#xa0;%0:s&#xa0;» existe déjà. Voulez-vous le remplacer&#xa0;?</translation>
    </message>
    <message>
        <source>This will close this application. Do you wish to continue?</source>
        <comment>90 CloseApplication</comment>
        <translation>Leafrun va se fermer. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>No update is currently available.</source>
        <comment>91 NoUpdateAvailable</comment>
        <translation>Aucune mise à jour n’est disponible pour le moment.</translation>
    </message>
    <message>
        <source>You loaded a saved session. Do you want to update &quot;%0:s&quot; now ?</source>
        <comment>92 UpdateSavedSession</comment>
        <translation>Vous avez chargé une session enregistrée. Voulez-vous mettre à jour «&#xa0;%0:s&#xa0;» maintenant&#xa0;?</translation>
    </message>
    <message>
        <source>The selected area has been copied to the clipboard.</source>
        <comment>93 AreaCopied</comment>
        <translation>La zone sélectionnée a été copiée dans le presse-papiers.</translation>
    </message>
    <message>
        <source>The selected area will become the current page. Changes cannot be reversed. Do you wish to proceed?</source>
        <comment>94 SelectionBecomesPage</comment>
        <translation>La zone sélectionnée va remplacer la page. Cette opération est irréversible. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Changes were made to this page. Apply changes?</source>
        <comment>95 ApplyChanges</comment>
        <translation>Cette page a été modifiée. Appliquer les modifications&#xa0;?</translation>
    </message>
    <message>
        <source>%0:s (build %1:s) is available for download.</source>
        <comment>100 UpdateAvailable</comment>
        <translatorcomment>&quot;build&quot; kept in English, as French software often does.</translatorcomment>
        <translation>%0:s (build %1:s) est disponible au téléchargement.</translation>
    </message>
    <message>
        <source>Page</source>
        <comment>101 Page</comment>
        <translatorcomment>Caption above each thumbnail, followed by a space and the page number: &quot;Page 3&quot;.</translatorcomment>
        <translation>Page</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>102 Yes</comment>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <comment>103 No</comment>
        <translation>Non</translation>
    </message>
    <message>
        <source>Twain Acquisition</source>
        <comment>107 TwainAcquisition</comment>
        <translation>Acquisition TWAIN</translation>
    </message>
    <message>
        <source>Enable explicit driver session opening</source>
        <comment>108 EnableExplicitSessionOpening</comment>
        <translation>Ouvrir explicitement la session du pilote</translation>
    </message>
    <message>
        <source>Enable progress indicator</source>
        <comment>109 EnableProgressIndicator</comment>
        <translation>Afficher la progression</translation>
    </message>
    <message>
        <source>Compatibility mode</source>
        <comment>110 CompatibilityMode</comment>
        <translation>Mode de compatibilité</translation>
    </message>
    <message>
        <source>Storage</source>
        <comment>111 Storage</comment>
        <translation>Stockage</translation>
    </message>
    <message>
        <source>Keep all images in memory (use Memory Mode)</source>
        <comment>112 KeepImagesInMemory</comment>
        <translation>Garder toutes les images en mémoire (mode mémoire)</translation>
    </message>
    <message>
        <source>Automatically check for update on opening</source>
        <comment>113 AutoCheckForUpdate</comment>
        <translation>Rechercher les mises à jour au démarrage</translation>
    </message>
    <message>
        <source>Negociate parameters with device</source>
        <comment>114 NegotiateWithDevice</comment>
        <translation>Négocier les paramètres avec l’appareil</translation>
    </message>
    <message>
        <source>%0:d file(s) were saved. %1:d file(s) were ignored.</source>
        <comment>115 FilesSavedAndIgnored</comment>
        <translatorcomment>Written as &quot;label: number&quot; so that one form fits every count.</translatorcomment>
        <translation>Fichiers enregistrés&#xa0;: %0:d. Fichiers ignorés&#xa0;: %1:d.</translation>
    </message>
    <message>
        <source>Create &amp;&amp; close</source>
        <comment>116 CreateAndClose</comment>
        <translatorcomment>&quot;&amp;&amp;&quot; shows one &quot;&amp;&quot; on the button.</translatorcomment>
        <translation>Créer &amp;&amp; fermer</translation>
    </message>
    <message>
        <source>%0:s is not a valid file name.</source>
        <comment>117 InvalidFileName</comment>
        <translation>%0:s n’est pas un nom de fichier valide.</translation>
    </message>
    <message>
        <source>%1:</source>
        <comment>label colon</comment>
        <extracomment>A label with its colon; French puts a no-break space before it.</extracomment>
        <translatorcomment>A no-break space before the colon, as French typography has it.</translatorcomment>
        <translation>%1&#xa0;:</translation>
    </message>
</context>
<context>
    <name>TfrmLocalize</name>
    <message>
        <source>Available languages</source>
        <translation>Langues disponibles</translation>
    </message>
    <message>
        <source>The texts of %1 could not be loaded from %2.</source>
        <translatorcomment>%1 is the language&apos;s own name (e.g. Deutsch), %2 a folder.</translatorcomment>
        <translation>Les textes en %1 n’ont pas pu être chargés depuis %2.</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Erreur inattendue&#xa0;: </translation>
    </message>
    <message>
        <source>Delete the %1 selected pages ?</source>
        <translation>Supprimer les %1 pages sélectionnées&#xa0;?</translation>
    </message>
    <message>
        <source>Leafrun saved session files (*.sis)</source>
        <translation>Sessions Leafrun enregistrées (*.sis)</translation>
    </message>
    <message>
        <source>All graphics</source>
        <translation>Toutes les images</translation>
    </message>
    <message>
        <source>TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)</source>
        <translation>Image TIFF (TIF;TIFF;FAX;G3N;G3F)</translation>
    </message>
    <message>
        <source>JPEG Bitmap (JPG;JPEG;JPE)</source>
        <translation>Image JPEG (JPG;JPEG;JPE)</translation>
    </message>
    <message>
        <source>PaintBrush (PCX)</source>
        <translation>PaintBrush (PCX)</translation>
    </message>
    <message>
        <source>Windows Bitmap (BMP;DIB;RLE)</source>
        <translation>Bitmap Windows (BMP;DIB;RLE)</translation>
    </message>
    <message>
        <source>Windows Icon (ICO)</source>
        <translation>Icône Windows (ICO)</translation>
    </message>
    <message>
        <source>Windows Cursor (CUR)</source>
        <translation>Curseur Windows (CUR)</translation>
    </message>
    <message>
        <source>Portable Network Graphics (PNG)</source>
        <translation>Portable Network Graphics (PNG)</translation>
    </message>
    <message>
        <source>Windows Metafile (WMF)</source>
        <translation>Métafichier Windows (WMF)</translation>
    </message>
    <message>
        <source>Enhanced Windows Metafile (EMF)</source>
        <translation>Métafichier Windows amélioré (EMF)</translation>
    </message>
    <message>
        <source>Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)</source>
        <translation>Image Targa (TGA;TARGA;VDA;ICB;VST;PIX)</translation>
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
        <translation>Flux de code JPEG 2000 (J2K;JPC;J2C)</translation>
    </message>
    <message>
        <source>Video for Windows (AVI)</source>
        <translation>Vidéo pour Windows (AVI)</translation>
    </message>
    <message>
        <source>%1 files (*%2)</source>
        <translatorcomment>%1 is the format&apos;s name from the Format list, e.g. &quot;PDF (Adobe Portable Document)&quot;.</translatorcomment>
        <translation>Fichiers %1 (*%2)</translation>
    </message>
    <message>
        <source>The session could not be loaded.
</source>
        <translation>La session n’a pas pu être chargée.
</translation>
    </message>
    <message>
        <source>These files could not be imported:
</source>
        <translation>Ces fichiers n’ont pas pu être importés&#xa0;:
</translation>
    </message>
    <message>
        <source>Rotate &amp;left</source>
        <translation>Pivoter à &amp;gauche</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the left</source>
        <translation>Faire pivoter les pages sélectionnées d’un quart de tour vers la gauche</translation>
    </message>
    <message>
        <source>Rotate &amp;right</source>
        <translation>Pivoter à &amp;droite</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the right</source>
        <translation>Faire pivoter les pages sélectionnées d’un quart de tour vers la droite</translation>
    </message>
    <message>
        <source>Rotate 180°</source>
        <translation>Pivoter de 180°</translation>
    </message>
    <message>
        <source>Turn the selected pages upside down</source>
        <translation>Retourner les pages sélectionnées tête en bas</translation>
    </message>
    <message>
        <source>Flip left to right</source>
        <translation>Miroir horizontal</translation>
    </message>
    <message>
        <source>Mirror the selected pages left to right</source>
        <translation>Retourner les pages sélectionnées de gauche à droite</translation>
    </message>
    <message>
        <source>Flip top to bottom</source>
        <translation>Miroir vertical</translation>
    </message>
    <message>
        <source>Mirror the selected pages top to bottom</source>
        <translation>Retourner les pages sélectionnées de haut en bas</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>Tout &amp;sélectionner</translation>
    </message>
    <message>
        <source>Select every page</source>
        <translation>Sélectionner toutes les pages</translation>
    </message>
    <message>
        <source>Select blank pages</source>
        <translation>Sélectionner les pages blanches</translation>
    </message>
    <message>
        <source>Select the pages marked blank, to check or delete them</source>
        <translation>Sélectionner les pages marquées blanches, pour les vérifier ou les supprimer</translation>
    </message>
    <message>
        <source>Reverse order</source>
        <translation>Inverser l’ordre</translation>
    </message>
    <message>
        <source>Reverse the order of the selected pages, or of all pages</source>
        <translation>Inverser l’ordre des pages sélectionnées, ou de toutes les pages</translation>
    </message>
    <message>
        <source>Interleave fronts and backs</source>
        <translatorcomment>Puts each back page after its front page after a duplex scan in two passes.</translatorcomment>
        <translation>Intercaler recto et verso</translation>
    </message>
    <message>
        <source>The first half are fronts, the second half backs: put each back after its front</source>
        <translation>La première moitié est le recto, la seconde le verso&#xa0;: chaque verso suit son recto</translation>
    </message>
    <message>
        <source>Backs scanned in reverse order</source>
        <translation>Versos numérisés dans l’ordre inverse</translation>
    </message>
    <message>
        <source>The stack was turned over for the backs, so the last page is the back of the first</source>
        <translation>La pile a été retournée pour les versos&#xa0;: la dernière page est le verso de la première</translation>
    </message>
    <message>
        <source>Insert new pages after the selected page</source>
        <translation>Insérer les nouvelles pages après la page sélectionnée</translation>
    </message>
    <message>
        <source>Scanned and imported pages go after the selected page instead of at the end</source>
        <translation>Les pages numérisées et importées vont après la page sélectionnée au lieu de la fin</translation>
    </message>
    <message>
        <source>No page is marked blank.</source>
        <translation>Aucune page n’est marquée blanche.</translation>
    </message>
    <message>
        <source>Recent sessions:</source>
        <translation>Sessions récentes&#xa0;:</translation>
    </message>
    <message>
        <source>Recent sessions</source>
        <translation>Sessions récentes</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Retirer de la liste</translation>
    </message>
    <message>
        <source>The file is missing.</source>
        <translation>Le fichier est introuvable.</translation>
    </message>
    <message>
        <source>Searching for sources…</source>
        <translation>Recherche des sources…</translation>
    </message>
    <message>
        <source>Straighten</source>
        <translatorcomment>the button under Import that opens Deskew, Remove borders and Fix orientation; it is narrow</translatorcomment>
        <translation>Redresser</translation>
    </message>
    <message>
        <source>Deskew, remove borders or fix the orientation of the selected pages</source>
        <translation>Redresser les pages sélectionnées, retirer leurs bords ou corriger leur orientation</translation>
    </message>
    <message>
        <source>Deskew</source>
        <translation>Corriger l&apos;inclinaison</translation>
    </message>
    <message>
        <source>Straighten the selected pages so that their lines of text are level</source>
        <translation>Redresser les pages sélectionnées pour que leurs lignes de texte soient horizontales</translation>
    </message>
    <message>
        <source>Remove borders</source>
        <translation>Retirer les bords</translation>
    </message>
    <message>
        <source>Turn the dark borders the scanner left around the selected pages white</source>
        <translation>Blanchir les bords sombres laissés par le scanner autour des pages sélectionnées</translation>
    </message>
    <message>
        <source>Fix orientation</source>
        <translation>Corriger l&apos;orientation</translation>
    </message>
    <message>
        <source>Turn the selected pages that were scanned upside down or sideways</source>
        <translation>Tourner les pages sélectionnées numérisées à l&apos;envers ou de côté</translation>
    </message>
    <message>
        <source>Deskew new pages</source>
        <translation>Corriger l&apos;inclinaison des nouvelles pages</translation>
    </message>
    <message>
        <source>Straighten each scanned or imported page as it arrives</source>
        <translation>Redresser chaque page numérisée ou importée dès son arrivée</translation>
    </message>
    <message>
        <source>Remove borders of new pages</source>
        <translation>Retirer les bords des nouvelles pages</translation>
    </message>
    <message>
        <source>Whiten the dark borders of each scanned or imported page as it arrives</source>
        <translation>Blanchir les bords sombres de chaque page numérisée ou importée dès son arrivée</translation>
    </message>
    <message>
        <source>Fix orientation of new pages</source>
        <translation>Corriger l&apos;orientation des nouvelles pages</translation>
    </message>
    <message>
        <source>Turn each scanned or imported page upright as it arrives</source>
        <translation>Remettre à l&apos;endroit chaque page numérisée ou importée dès son arrivée</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translatorcomment>the accelerator letter must differ from the other entries of the page menu</translatorcomment>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Undo the last change to the pages (Ctrl+Z)</source>
        <translation>Annuler la dernière modification des pages (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Re&amp;do</source>
        <translation>&amp;Rétablir</translation>
    </message>
    <message>
        <source>Redo the change that was undone last (Ctrl+Shift+Z)</source>
        <translation>Rétablir la dernière modification annulée (Ctrl+Maj+Z)</translation>
    </message>
    <message>
        <source>The selected pages needed no change.</source>
        <translation>Les pages sélectionnées n&apos;avaient besoin d&apos;aucune modification.</translation>
    </message>
    <message>
        <source>Make text searchable (OCR)</source>
        <translatorcomment>the check box on the output page beside &quot;Compressed (recommended)&quot;</translatorcomment>
        <translation>Texte interrogeable (OCR)</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Langues</translation>
    </message>
    <message>
        <source>The languages of the pages&apos; text; tick several for pages that mix them</source>
        <translation>Les langues du texte des pages&#xa0;; en cocher plusieurs pour des pages qui les mélangent</translation>
    </message>
    <message>
        <source>Text languages</source>
        <translation>Langues du texte</translation>
    </message>
    <message>
        <source>No language for text recognition is installed. Install the Debian package %1 to make searchable PDFs.</source>
        <translation>Aucune langue n&apos;est installée pour la reconnaissance de texte. Installez le paquet Debian %1 pour créer des PDF interrogeables.</translation>
    </message>
    <message>
        <source>Recognise the text of the pages while you work, so that the PDF can be searched and its text copied</source>
        <translation>Reconnaître le texte des pages pendant que vous travaillez, pour pouvoir chercher dans le PDF et en copier le texte</translation>
    </message>
    <message>
        <source>The text of the pages cannot be recognised: the language data did not load.
%1</source>
        <translation>Le texte des pages ne peut pas être reconnu&#xa0;: les données de langue n&apos;ont pas été chargées.
%1</translation>
    </message>
    <message>
        <source>Text recognition</source>
        <translation>Reconnaissance de texte</translation>
    </message>
    <message>
        <source>The file was written, but these pages have no searchable text:
</source>
        <translation>Le fichier a été écrit, mais ces pages n&apos;ont pas de texte interrogeable&#xa0;:
</translation>
    </message>
</context>
<context>
    <name>TfrmOptionsPDF</name>
    <message>
        <source>File size</source>
        <translation>Taille du fichier</translation>
    </message>
    <message>
        <source>&amp;Standard</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>S&amp;maller</source>
        <translation>Plus &amp;petit</translation>
    </message>
    <message>
        <source>JBIG2 for black-and-white, grey as grey, Flate where it wins</source>
        <translation>JBIG2 pour le noir et blanc, gris conservé en gris, Flate quand il est plus compact</translation>
    </message>
    <message>
        <source>&amp;Archival (PDF/A-2b)</source>
        <translation>&amp;Archivage (PDF/A-2b)</translation>
    </message>
</context>
<context>
    <name>TfrmView</name>
    <message>
        <source>The page file %1 could not be %2: %3</source>
        <translatorcomment>%2 is &quot;read&quot; or &quot;written&quot; (translated below); the two must make one sentence.</translatorcomment>
        <translation>Le fichier de page %1 n’a pas pu être %2&#xa0;: %3</translation>
    </message>
    <message>
        <source>First</source>
        <translation>Première page</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Dernière page</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>read</source>
        <translation>lu</translation>
    </message>
    <message>
        <source>%1 x %2 pixels</source>
        <translation>%1 × %2 pixels</translation>
    </message>
    <message>
        <source>%1 bit(s)</source>
        <translation>%1 bit(s)</translation>
    </message>
    <message>
        <source>%1 DPI</source>
        <translation>%1 PPP</translation>
    </message>
    <message>
        <source>The clipboard holds no image.</source>
        <translation>Le presse-papiers ne contient aucune image.</translation>
    </message>
    <message>
        <source>The image on the clipboard is too large to paste (%1 x %2 pixels).</source>
        <translation>L’image du presse-papiers est trop grande pour être collée (%1 × %2 pixels).</translation>
    </message>
    <message>
        <source>written</source>
        <translation>écrit</translation>
    </message>
</context>
<context>
    <name>leafrun::ImageAdjustDialog</name>
    <message>
        <source>Adjust image</source>
        <translation>Ajuster l’image</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>HSV</source>
        <translatorcomment>TSV (teinte, saturation, valeur) is the French name of HSV.</translatorcomment>
        <translation>TSV</translation>
    </message>
    <message>
        <source>HSL</source>
        <translatorcomment>TSL (teinte, saturation, luminosité) is the French name of HSL.</translatorcomment>
        <translation>TSL</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RVB</translation>
    </message>
    <message>
        <source>Equalization</source>
        <translation>Égalisation</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>Gamma Correction</source>
        <translation>Correction gamma</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1&#xa0;:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Luminosité</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Teinte</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valeur</translation>
    </message>
    <message>
        <source>Lightness</source>
        <translatorcomment>&quot;Lightness&quot; of HSL; German and Italian use the same word as for Brightness, on another tab.</translatorcomment>
        <translation>Luminosité</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rouge</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Vert</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Bleu</translation>
    </message>
    <message>
        <source>Equalize the histogram</source>
        <translation>Égaliser l’histogramme</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>Angle (degrees, counter-clockwise):</source>
        <translation>Angle (degrés, sens antihoraire)&#xa0;:</translation>
    </message>
    <message>
        <source>Antialiased</source>
        <translation>Anticrénelage</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Gamma:</source>
        <translation>Gamma&#xa0;:</translation>
    </message>
</context>
<context>
    <name>leafrun::ImageOpenDialog</name>
    <message>
        <source>%1 x %2
%3 bit
%4 page(s)</source>
        <translation>%1 × %2
%3 bits
%4 page(s)</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
</context>
<context>
    <name>leafrun::ThumbnailGrid</name>
    <message>
        <source>Pages</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>, blank</source>
        <translatorcomment>Appended to a page&apos;s name for screen readers (&quot;Page 3, blank&quot;).</translatorcomment>
        <translation>, blanche</translation>
    </message>
    <message>
        <source>, %1 pages selected</source>
        <translation>, %1 pages sélectionnées</translation>
    </message>
    <message>
        <source>blank</source>
        <translatorcomment>Badge drawn on the thumbnail of a page that looks blank; keep it short.</translatorcomment>
        <translation>blanche</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <extracomment>A page&apos;s place in the grid, as a screen reader tells it.</extracomment>
        <translation>Page %1 sur %2</translation>
    </message>
</context>
<context>
    <name>tScanTwain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Erreur inattendue&#xa0;: </translation>
    </message>
    <message>
        <source>the page could not be written</source>
        <translation>la page n’a pas pu être écrite</translation>
    </message>
</context>
<context>
    <name>tVuzAruv</name>
    <message>
        <source>%1, page %2: %3</source>
        <translation>%1, page %2&#xa0;: %3</translation>
    </message>
    <message>
        <source>Not enough memory</source>
        <translation>Mémoire insuffisante</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is read-only. Replace it anyway ?</source>
        <translation>Le fichier «&#xa0;%1&#xa0;» est en lecture seule. Le remplacer quand même&#xa0;?</translation>
    </message>
    <message>
        <source>There was an error while saving file...
</source>
        <translation>Une erreur s’est produite lors de l’enregistrement du fichier...
</translation>
    </message>
    <message>
        <source>This is not a session file</source>
        <translation>Ce n’est pas un fichier de session</translation>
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
        <translation>Image TIFF</translation>
    </message>
</context>
</TS>
