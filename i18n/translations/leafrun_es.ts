<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>DialogService</name>
    <message>
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
</context>
<context>
    <name>DocumentRecovery</name>
    <message>
        <source>The journal of an earlier run, &quot;%1&quot;, cannot be used: %2.</source>
        <translatorcomment>&quot;Journal&quot;: the file in which Leafrun records the document&apos;s changes, for recovery after a crash.</translatorcomment>
        <translation>No se puede usar el registro de una ejecución anterior, «%1»: %2.</translation>
    </message>
    <message>
        <source> It was moved to &quot;%1&quot;.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> Se ha movido a «%1».</translation>
    </message>
    <message>
        <source> Leafrun starts with a new document.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> Leafrun empieza con un documento nuevo.</translation>
    </message>
    <message>
        <source>Leafrun cannot keep the document for recovery after a crash: </source>
        <translatorcomment>The reason follows after the colon and the space.</translatorcomment>
        <translation>Leafrun no puede conservar el documento para recuperarlo tras un fallo: </translation>
    </message>
    <message>
        <source>Leafrun did not close properly. Restore the document of the last run (%1 pages)?</source>
        <translation>Leafrun no se cerró correctamente. ¿Desea recuperar el documento de la última ejecución (%1 páginas)?</translation>
    </message>
    <message>
        <source>These pages could not be restored:
</source>
        <translation>No se pudieron recuperar estas páginas:
</translation>
    </message>
    <message>
        <source>Leafrun cannot keep a copy of the document for recovery after a crash: </source>
        <translation>Leafrun no puede conservar una copia del documento para recuperarlo tras un fallo: </translation>
    </message>
</context>
<context>
    <name>ErrorGuard</name>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>Se ha producido un error inesperado.</translation>
    </message>
</context>
<context>
    <name>HtmlHelp</name>
    <message>
        <source>Warning!</source>
        <translation>¡Atención!</translation>
    </message>
    <message>
        <source>Unable to view HTML help (*.chm). Get new &quot;%1&quot; library (Debian package libchm1).</source>
        <translation>No se puede mostrar la ayuda HTML (*.chm). Instale la biblioteca «%1» (paquete de Debian libchm1).</translation>
    </message>
    <message>
        <source>%1 is not a help file that can be shown.</source>
        <translation>%1 no es un archivo de ayuda que se pueda mostrar.</translation>
    </message>
</context>
<context>
    <name>IETW</name>
    <message>
        <source>Operation worked.</source>
        <translation>La operación se realizó correctamente.</translation>
    </message>
    <message>
        <source>General failure. Unload Source immediately.</source>
        <translatorcomment>TWAIN condition codes: &quot;Source&quot; is the scanner&apos;s TWAIN driver, &quot;Source Manager&quot; the TWAIN manager.</translatorcomment>
        <translation>Error general. Descargue el origen de inmediato.</translation>
    </message>
    <message>
        <source>Not enough memory to complete operation.</source>
        <translation>No hay memoria suficiente para completar la operación.</translation>
    </message>
    <message>
        <source>Source Manager unable to find the specified Source.</source>
        <translation>El administrador de orígenes no encuentra el origen indicado.</translation>
    </message>
    <message>
        <source>Source is connected to maximum supported number of applications.</source>
        <translation>El origen ya está conectado al número máximo de aplicaciones.</translation>
    </message>
    <message>
        <source>Source or Source Manager reported an error to the user and handled the error; no application action required.</source>
        <translation>El origen o el administrador de orígenes informó de un error y lo resolvió; la aplicación no tiene que hacer nada.</translation>
    </message>
    <message>
        <source>Capability not supported by Source or operation (get,set) is not supported on capability, or capability had dependencies on other capabilities and cannot be operated upon at this time</source>
        <translation>El origen no admite la capacidad, la operación (leer, establecer) no se admite en ella, o depende de otras capacidades y no se puede usar ahora</translation>
    </message>
    <message>
        <source>Unrecognized operation triplet.</source>
        <translation>Triplete de operación no reconocido.</translation>
    </message>
    <message>
        <source>Data parameter out of supported range.</source>
        <translation>Parámetro de datos fuera del intervalo admitido.</translation>
    </message>
    <message>
        <source>Illegal operation for current Source Manager Source state.</source>
        <translation>Operación no permitida en el estado actual del administrador de orígenes y del origen.</translation>
    </message>
    <message>
        <source>Unknown destination in DSM_Entry.</source>
        <translation>Destino desconocido en DSM_Entry.</translation>
    </message>
    <message>
        <source>Capability not supported by Source.</source>
        <translation>El origen no admite la capacidad.</translation>
    </message>
    <message>
        <source>Operation not supported on capability.</source>
        <translation>La operación no se admite en esta capacidad.</translation>
    </message>
    <message>
        <source>Capability has dependencies on other capabilities and cannot be operated upon at this time.</source>
        <translation>La capacidad depende de otras capacidades y no se puede usar ahora.</translation>
    </message>
    <message>
        <source>File System operation is denied (file is protected).</source>
        <translation>Operación del sistema de archivos denegada (el archivo está protegido).</translation>
    </message>
    <message>
        <source>Operation failed because file already exists.</source>
        <translation>La operación falló porque el archivo ya existe.</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>No se encontró el archivo.</translation>
    </message>
    <message>
        <source>Operation failed because directory is not empty.</source>
        <translation>La operación falló porque la carpeta no está vacía.</translation>
    </message>
    <message>
        <source>Transfer failed because of a feeder error</source>
        <translation>La transferencia falló por un error del alimentador</translation>
    </message>
    <message>
        <source>Unknown Condition </source>
        <translatorcomment>The TWAIN condition code number follows after the space.</translatorcomment>
        <translation>Condición desconocida </translation>
    </message>
</context>
<context>
    <name>TextTable</name>
    <message>
        <source>Click &quot;next&quot; to continue.</source>
        <comment>0 ClickNextToContinue</comment>
        <translatorcomment>The quoted word must match the translation of the Next button (string 7).</translatorcomment>
        <translation>Haga clic en «Siguiente» para continuar.</translation>
    </message>
    <message>
        <source>Check Leafrun website for available updates</source>
        <comment>4 CheckForUpdates</comment>
        <translation>Buscar actualizaciones en el sitio web de Leafrun</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>5 Help</comment>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Select a specified language for the program interface</source>
        <comment>6 SelectLanguage</comment>
        <translation>Elegir el idioma de la interfaz</translation>
    </message>
    <message>
        <source>Next</source>
        <comment>7 Next</comment>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Document and Source definition</source>
        <comment>9 DocumentAndSourceDefinition</comment>
        <translation>Documento y origen</translation>
    </message>
    <message>
        <source>Start a new document or retrieve a previous session and select a scanning device.</source>
        <comment>10 DocumentAndSourceExplanation</comment>
        <translation>Empiece un documento nuevo o recupere una sesión anterior y elija un escáner.</translation>
    </message>
    <message>
        <source>Document</source>
        <comment>11 Document</comment>
        <translation>Documento</translation>
    </message>
    <message>
        <source>New document</source>
        <comment>12 NewDocument</comment>
        <translation>Documento nuevo</translation>
    </message>
    <message>
        <source>Saved session...</source>
        <comment>13 SavedSession</comment>
        <translation>Sesión guardada...</translation>
    </message>
    <message>
        <source>Source</source>
        <comment>14 Source</comment>
        <translatorcomment>The scanning device (TWAIN source) the pages come from. &quot;Origen&quot; (as in many scanning programs) rather than &quot;Fuente&quot;.</translatorcomment>
        <translation>Origen</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>15 Exit</comment>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Page configuration</source>
        <comment>16 PageConfiguration</comment>
        <translatorcomment>The page where pages are scanned, imported and arranged; not a literal &quot;configuration&quot;.</translatorcomment>
        <translation>Preparación de páginas</translation>
    </message>
    <message>
        <source>Scan your document pages or import from image files on disk.</source>
        <comment>17 PageConfigurationExplanation</comment>
        <translation>Escanee las páginas de su documento o importe archivos de imagen del disco.</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>18 Scan</comment>
        <translation>Escanear</translation>
    </message>
    <message>
        <source>Import...</source>
        <comment>19 Import</comment>
        <translation>Importar...</translation>
    </message>
    <message>
        <source>Previous</source>
        <comment>20 Previous</comment>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>Save session file</source>
        <comment>21 SaveSessionFile</comment>
        <translation>Guardar sesión</translation>
    </message>
    <message>
        <source>Loading...</source>
        <comment>22 Loading</comment>
        <translation>Cargando...</translation>
    </message>
    <message>
        <source>Output file definition</source>
        <comment>23 OutputFileDefinition</comment>
        <translation>Archivo de salida</translation>
    </message>
    <message>
        <source>Select the file format, paper size and compression level to create your output.</source>
        <comment>24 OutputFileExplanation</comment>
        <translation>Elija el formato de archivo, el tamaño de papel y la compresión del documento que va a crear.</translation>
    </message>
    <message>
        <source>Output</source>
        <comment>25 Output</comment>
        <translation>Salida</translation>
    </message>
    <message>
        <source>File name</source>
        <comment>26 FileName</comment>
        <translation>Nombre de archivo</translation>
    </message>
    <message>
        <source>Format</source>
        <comment>27 Format</comment>
        <translation>Formato</translation>
    </message>
    <message>
        <source>Paper Size</source>
        <comment>28 PaperSize</comment>
        <translation>Tamaño de papel</translation>
    </message>
    <message>
        <source>Orientation</source>
        <comment>29 Orientation</comment>
        <translation>Orientación</translation>
    </message>
    <message>
        <source>Portrait</source>
        <comment>30 Portrait</comment>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>Landscape</source>
        <comment>31 Landscape</comment>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>File Options</source>
        <comment>32 FileOptions</comment>
        <translation>Opciones de archivo</translation>
    </message>
    <message>
        <source>Create</source>
        <comment>33 Create</comment>
        <translation>Crear</translation>
    </message>
    <message>
        <source>Summary...</source>
        <comment>34 Summary</comment>
        <translation>Resumen...</translation>
    </message>
    <message>
        <source>Compressed (recommended)</source>
        <comment>35 Compressed</comment>
        <translation>Comprimido (recomendado)</translation>
    </message>
    <message>
        <source>Create individual file for each page (auto count)</source>
        <comment>36 IndividualFilePerPage</comment>
        <translation>Un archivo por página (numeración automática)</translation>
    </message>
    <message>
        <source>Set predefined page suffix for file name</source>
        <comment>37 SetPageSuffix</comment>
        <translatorcomment>Also the label of the prompt for the suffix (with a colon), e.g. &quot;_Pg_&quot; in report_Pg_1.pdf.</translatorcomment>
        <translation>Sufijo de página para el nombre de archivo</translation>
    </message>
    <message>
        <source>Saving...</source>
        <comment>38 Saving</comment>
        <translation>Guardando...</translation>
    </message>
    <message>
        <source>View</source>
        <comment>39 View</comment>
        <translation>Ver</translation>
    </message>
    <message>
        <source>Adjust</source>
        <comment>40 Adjust</comment>
        <translatorcomment>Menu entry of a page, followed by &quot;...&quot;; opens the image adjustment dialog.</translatorcomment>
        <translation>Ajustar</translation>
    </message>
    <message>
        <source>Negative</source>
        <comment>41 Negative</comment>
        <translation>Negativo</translation>
    </message>
    <message>
        <source>Drag mode</source>
        <comment>42 DragMode</comment>
        <translation>Modo arrastrar</translation>
    </message>
    <message>
        <source>Move...</source>
        <comment>43 Move</comment>
        <translation>Mover...</translation>
    </message>
    <message>
        <source>To...</source>
        <comment>44 MoveTo</comment>
        <translatorcomment>Second step of a move: drops the page chosen with &quot;Move...&quot; at the selected place.</translatorcomment>
        <translation>Aquí...</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>45 Delete</comment>
        <translation>Eliminar</translation>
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
        <translation>Ajustar al ancho</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <comment>48 FitToHeight</comment>
        <translation>Ajustar al alto</translation>
    </message>
    <message>
        <source>Rotate left</source>
        <comment>49 RotateLeft</comment>
        <translation>Girar a la izquierda</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <comment>50 RotateRight</comment>
        <translation>Girar a la derecha</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <comment>51 CopyToClipboard</comment>
        <translation>Copiar al portapapeles</translation>
    </message>
    <message>
        <source>Crop to Selection</source>
        <comment>52 CropToSelection</comment>
        <translation>Recortar a la selección</translation>
    </message>
    <message>
        <source>Paste from clipboard as new layer</source>
        <comment>53 PasteAsLayer</comment>
        <translation>Pegar del portapapeles como capa nueva</translation>
    </message>
    <message>
        <source>Apply layer into image</source>
        <comment>54 ApplyLayer</comment>
        <translation>Combinar la capa con la imagen</translation>
    </message>
    <message>
        <source>delete layer from image</source>
        <comment>55 DeleteLayer</comment>
        <translatorcomment>The English starts in lower case; the translations use the usual capital.</translatorcomment>
        <translation>Eliminar la capa de la imagen</translation>
    </message>
    <message>
        <source>adjust image</source>
        <comment>56 AdjustImage</comment>
        <translation>Ajustar la imagen</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>59 Ok</comment>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>60 Cancel</comment>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Scan settings</source>
        <comment>61 ScanSettings</comment>
        <translation>Opciones de escaneo</translation>
    </message>
    <message>
        <source>Method</source>
        <comment>62 Method</comment>
        <translation>Método</translation>
    </message>
    <message>
        <source>Manufacturer dialog</source>
        <comment>63 ManufacturerDialog</comment>
        <translation>Diálogo del fabricante</translation>
    </message>
    <message>
        <source>No dialog (application scan)</source>
        <comment>64 NoDialog</comment>
        <translatorcomment>&quot;application scan&quot; means Leafrun drives the scanner itself; the radio button is narrow (half of 387 px).</translatorcomment>
        <translation>Sin diálogo (desde Leafrun)</translation>
    </message>
    <message>
        <source>Color type</source>
        <comment>65 ColorType</comment>
        <translatorcomment>Label of the colour mode list (line art, greyscale, colour), 112 px wide with its colon.</translatorcomment>
        <translation>Modo de color</translation>
    </message>
    <message>
        <source>Resolution (DPI)</source>
        <comment>66 Resolution</comment>
        <translatorcomment>PPP (puntos por pulgada) is the usual Spanish unit name; DPI would do too.</translatorcomment>
        <translation>Resolución (PPP)</translation>
    </message>
    <message>
        <source>Line art (black &amp;white)</source>
        <comment>67 LineArt</comment>
        <translatorcomment>Shown in a drop-down list, where the &quot;&amp;&quot; stays visible as in the English text.</translatorcomment>
        <translation>Dibujo lineal (blanco y &amp;negro)</translation>
    </message>
    <message>
        <source>Greyscale</source>
        <comment>68 Greyscale</comment>
        <translation>Escala de grises</translation>
    </message>
    <message>
        <source>Color</source>
        <comment>69 Color</comment>
        <translation>Color</translation>
    </message>
    <message>
        <source>Adjust</source>
        <comment>70 ScanAdjust</comment>
        <translatorcomment>Title of the group with brightness and contrast in the scan settings.</translatorcomment>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Brightness</source>
        <comment>71 Brightness</comment>
        <translation>Brillo</translation>
    </message>
    <message>
        <source>Contrast</source>
        <comment>72 Contrast</comment>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>B/W Post processing</source>
        <comment>73 BwPostProcessing</comment>
        <translation>Procesado en blanco y negro</translation>
    </message>
    <message>
        <source>Inverse</source>
        <comment>74 Inverse</comment>
        <translation>Invertir</translation>
    </message>
    <message>
        <source>Options</source>
        <comment>75 Options</comment>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>PDF Properties</source>
        <comment>76 PdfProperties</comment>
        <translation>Propiedades del PDF</translation>
    </message>
    <message>
        <source>Title</source>
        <comment>77 Title</comment>
        <translation>Título</translation>
    </message>
    <message>
        <source>Subject</source>
        <comment>78 Subject</comment>
        <translation>Asunto</translation>
    </message>
    <message>
        <source>Keywords</source>
        <comment>79 Keywords</comment>
        <translation>Palabras clave</translation>
    </message>
    <message>
        <source>Author</source>
        <comment>80 Author</comment>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Upgrade found</source>
        <comment>81 UpgradeFound</comment>
        <translation>Nueva versión disponible</translation>
    </message>
    <message>
        <source>Open download page in web browser</source>
        <comment>82 OpenDownloadPage</comment>
        <translation>Abrir la página de descarga en el navegador</translation>
    </message>
    <message>
        <source>Set Options</source>
        <comment>83 SetOptions</comment>
        <translatorcomment>Caption of the language dialog.</translatorcomment>
        <translation>Preferencias</translation>
    </message>
    <message>
        <source>Available languages:</source>
        <comment>84 AvailableLanguages</comment>
        <translation>Idiomas disponibles:</translation>
    </message>
    <message>
        <source>The file %0:s was successfully saved.</source>
        <comment>85 FileSaved</comment>
        <translation>El archivo %0:s se guardó correctamente.</translation>
    </message>
    <message>
        <source>Clear all and create another document ?</source>
        <comment>86 ClearAllAndCreateAnother</comment>
        <translation>¿Borrar todo y crear otro documento?</translation>
    </message>
    <message>
        <source>Scan another page ?</source>
        <comment>87 ScanAnotherPage</comment>
        <translation>¿Escanear otra página?</translation>
    </message>
    <message>
        <source>Page %0:s will be deleted. Continue ?</source>
        <comment>88 PageWillBeDeleted</comment>
        <translation>Se eliminará la página %0:s. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>The file &quot;%0:s&quot; already exists. Do you wish to overwrite it ?</source>
        <comment>89 FileExistsOverwrite</comment>
        <translation>El archivo «%0:s» ya existe. ¿Desea sobrescribirlo?</translation>
    </message>
    <message>
        <source>This will close this application. Do you wish to continue?</source>
        <comment>90 CloseApplication</comment>
        <translation>Se cerrará Leafrun. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>No update is currently available.</source>
        <comment>91 NoUpdateAvailable</comment>
        <translation>No hay ninguna actualización disponible por ahora.</translation>
    </message>
    <message>
        <source>You loaded a saved session. Do you want to update &quot;%0:s&quot; now ?</source>
        <comment>92 UpdateSavedSession</comment>
        <translation>Ha cargado una sesión guardada. ¿Desea actualizar «%0:s» ahora?</translation>
    </message>
    <message>
        <source>The selected area has been copied to the clipboard.</source>
        <comment>93 AreaCopied</comment>
        <translation>El área seleccionada se ha copiado al portapapeles.</translation>
    </message>
    <message>
        <source>The selected area will become the current page. Changes cannot be reversed. Do you wish to proceed?</source>
        <comment>94 SelectionBecomesPage</comment>
        <translation>El área seleccionada pasará a ser la página actual. Los cambios no se pueden deshacer. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>Changes were made to this page. Apply changes?</source>
        <comment>95 ApplyChanges</comment>
        <translation>Esta página tiene cambios. ¿Desea aplicarlos?</translation>
    </message>
    <message>
        <source>%0:s (build %1:s) is available for download.</source>
        <comment>100 UpdateAvailable</comment>
        <translatorcomment>&quot;compilación&quot; for &quot;build&quot;.</translatorcomment>
        <translation>%0:s (compilación %1:s) está disponible para su descarga.</translation>
    </message>
    <message>
        <source>Page</source>
        <comment>101 Page</comment>
        <translatorcomment>Caption above each thumbnail, followed by a space and the page number: &quot;Page 3&quot;.</translatorcomment>
        <translation>Página</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>102 Yes</comment>
        <translation>Sí</translation>
    </message>
    <message>
        <source>No</source>
        <comment>103 No</comment>
        <translation>No</translation>
    </message>
    <message>
        <source>Twain Acquisition</source>
        <comment>107 TwainAcquisition</comment>
        <translation>Adquisición TWAIN</translation>
    </message>
    <message>
        <source>Enable explicit driver session opening</source>
        <comment>108 EnableExplicitSessionOpening</comment>
        <translation>Abrir explícitamente la sesión del controlador</translation>
    </message>
    <message>
        <source>Enable progress indicator</source>
        <comment>109 EnableProgressIndicator</comment>
        <translation>Mostrar el progreso</translation>
    </message>
    <message>
        <source>Compatibility mode</source>
        <comment>110 CompatibilityMode</comment>
        <translation>Modo de compatibilidad</translation>
    </message>
    <message>
        <source>Storage</source>
        <comment>111 Storage</comment>
        <translation>Almacenamiento</translation>
    </message>
    <message>
        <source>Keep all images in memory (use Memory Mode)</source>
        <comment>112 KeepImagesInMemory</comment>
        <translatorcomment>Shortened (&quot;Mantener todas las...&quot;) to fit the 360 px check box.</translatorcomment>
        <translation>Todas las imágenes en memoria (modo memoria)</translation>
    </message>
    <message>
        <source>Automatically check for update on opening</source>
        <comment>113 AutoCheckForUpdate</comment>
        <translation>Buscar actualizaciones al iniciar</translation>
    </message>
    <message>
        <source>Negociate parameters with device</source>
        <comment>114 NegotiateWithDevice</comment>
        <translation>Negociar los parámetros con el dispositivo</translation>
    </message>
    <message>
        <source>%0:d file(s) were saved. %1:d file(s) were ignored.</source>
        <comment>115 FilesSavedAndIgnored</comment>
        <translatorcomment>Written as &quot;label: number&quot; so that one form fits every count.</translatorcomment>
        <translation>Archivos guardados: %0:d. Archivos omitidos: %1:d.</translation>
    </message>
    <message>
        <source>Create &amp;&amp; close</source>
        <comment>116 CreateAndClose</comment>
        <translatorcomment>&quot;&amp;&amp;&quot; shows one &quot;&amp;&quot; on the button.</translatorcomment>
        <translation>Crear &amp;&amp; cerrar</translation>
    </message>
    <message>
        <source>%0:s is not a valid file name.</source>
        <comment>117 InvalidFileName</comment>
        <translation>%0:s no es un nombre de archivo válido.</translation>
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
        <translation>Idiomas disponibles</translation>
    </message>
    <message>
        <source>The texts of %1 could not be loaded from %2.</source>
        <translatorcomment>%1 is the language&apos;s own name (e.g. Deutsch), %2 a folder.</translatorcomment>
        <translation>No se pudieron cargar los textos en %1 desde %2.</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Error inesperado: </translation>
    </message>
    <message>
        <source>Delete the %1 selected pages ?</source>
        <translation>¿Eliminar las %1 páginas seleccionadas?</translation>
    </message>
    <message>
        <source>Leafrun saved session files (*.sis)</source>
        <translation>Sesiones guardadas de Leafrun (*.sis)</translation>
    </message>
    <message>
        <source>All graphics</source>
        <translation>Todas las imágenes</translation>
    </message>
    <message>
        <source>TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)</source>
        <translation>Imagen TIFF (TIF;TIFF;FAX;G3N;G3F)</translation>
    </message>
    <message>
        <source>JPEG Bitmap (JPG;JPEG;JPE)</source>
        <translation>Imagen JPEG (JPG;JPEG;JPE)</translation>
    </message>
    <message>
        <source>PaintBrush (PCX)</source>
        <translation>PaintBrush (PCX)</translation>
    </message>
    <message>
        <source>Windows Bitmap (BMP;DIB;RLE)</source>
        <translation>Mapa de bits de Windows (BMP;DIB;RLE)</translation>
    </message>
    <message>
        <source>Windows Icon (ICO)</source>
        <translation>Icono de Windows (ICO)</translation>
    </message>
    <message>
        <source>Windows Cursor (CUR)</source>
        <translation>Cursor de Windows (CUR)</translation>
    </message>
    <message>
        <source>Portable Network Graphics (PNG)</source>
        <translation>Portable Network Graphics (PNG)</translation>
    </message>
    <message>
        <source>Windows Metafile (WMF)</source>
        <translation>Metarchivo de Windows (WMF)</translation>
    </message>
    <message>
        <source>Enhanced Windows Metafile (EMF)</source>
        <translation>Metarchivo mejorado de Windows (EMF)</translation>
    </message>
    <message>
        <source>Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)</source>
        <translation>Imagen Targa (TGA;TARGA;VDA;ICB;VST;PIX)</translation>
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
        <translation>Flujo de código JPEG 2000 (J2K;JPC;J2C)</translation>
    </message>
    <message>
        <source>Video for Windows (AVI)</source>
        <translation>Vídeo para Windows (AVI)</translation>
    </message>
    <message>
        <source>%1 files (*%2)</source>
        <translatorcomment>%1 is the format&apos;s name from the Format list, e.g. &quot;PDF (Adobe Portable Document)&quot;.</translatorcomment>
        <translation>Archivos %1 (*%2)</translation>
    </message>
    <message>
        <source>The session could not be loaded.
</source>
        <translation>No se pudo cargar la sesión.
</translation>
    </message>
    <message>
        <source>These files could not be imported:
</source>
        <translation>No se pudieron importar estos archivos:
</translation>
    </message>
    <message>
        <source>Rotate &amp;left</source>
        <translation>Girar a la &amp;izquierda</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the left</source>
        <translation>Girar las páginas seleccionadas un cuarto de vuelta a la izquierda</translation>
    </message>
    <message>
        <source>Rotate &amp;right</source>
        <translation>Girar a la &amp;derecha</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the right</source>
        <translation>Girar las páginas seleccionadas un cuarto de vuelta a la derecha</translation>
    </message>
    <message>
        <source>Rotate 180°</source>
        <translation>Girar 180°</translation>
    </message>
    <message>
        <source>Turn the selected pages upside down</source>
        <translation>Poner las páginas seleccionadas del revés</translation>
    </message>
    <message>
        <source>Flip left to right</source>
        <translation>Voltear horizontalmente</translation>
    </message>
    <message>
        <source>Mirror the selected pages left to right</source>
        <translation>Voltear las páginas seleccionadas de izquierda a derecha</translation>
    </message>
    <message>
        <source>Flip top to bottom</source>
        <translation>Voltear verticalmente</translation>
    </message>
    <message>
        <source>Mirror the selected pages top to bottom</source>
        <translation>Voltear las páginas seleccionadas de arriba abajo</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>Seleccionar &amp;todo</translation>
    </message>
    <message>
        <source>Select every page</source>
        <translation>Seleccionar todas las páginas</translation>
    </message>
    <message>
        <source>Select blank pages</source>
        <translation>Seleccionar páginas en blanco</translation>
    </message>
    <message>
        <source>Select the pages marked blank, to check or delete them</source>
        <translation>Seleccionar las páginas marcadas en blanco para revisarlas o eliminarlas</translation>
    </message>
    <message>
        <source>Reverse order</source>
        <translation>Invertir el orden</translation>
    </message>
    <message>
        <source>Reverse the order of the selected pages, or of all pages</source>
        <translation>Invertir el orden de las páginas seleccionadas o de todas</translation>
    </message>
    <message>
        <source>Interleave fronts and backs</source>
        <translatorcomment>Puts each back page after its front page after a duplex scan in two passes.</translatorcomment>
        <translation>Intercalar anversos y reversos</translation>
    </message>
    <message>
        <source>The first half are fronts, the second half backs: put each back after its front</source>
        <translation>La primera mitad son anversos y la segunda reversos: cada reverso va tras su anverso</translation>
    </message>
    <message>
        <source>Backs scanned in reverse order</source>
        <translation>Reversos escaneados en orden inverso</translation>
    </message>
    <message>
        <source>The stack was turned over for the backs, so the last page is the back of the first</source>
        <translation>La pila se dio la vuelta para los reversos, así que la última página es el reverso de la primera</translation>
    </message>
    <message>
        <source>Insert new pages after the selected page</source>
        <translation>Insertar las páginas nuevas tras la seleccionada</translation>
    </message>
    <message>
        <source>Scanned and imported pages go after the selected page instead of at the end</source>
        <translation>Las páginas escaneadas e importadas van tras la seleccionada en lugar de al final</translation>
    </message>
    <message>
        <source>No page is marked blank.</source>
        <translation>Ninguna página está marcada en blanco.</translation>
    </message>
    <message>
        <source>Recent sessions:</source>
        <translation>Sesiones recientes:</translation>
    </message>
    <message>
        <source>Recent sessions</source>
        <translation>Sesiones recientes</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Quitar de la lista</translation>
    </message>
    <message>
        <source>The file is missing.</source>
        <translation>El archivo no existe.</translation>
    </message>
    <message>
        <source>Searching for sources…</source>
        <translation>Buscando orígenes…</translation>
    </message>
    <message>
        <source>Straighten</source>
        <translatorcomment>the button under Import that opens Deskew, Remove borders and Fix orientation; it is narrow</translatorcomment>
        <translation>Enderezar</translation>
    </message>
    <message>
        <source>Deskew, remove borders or fix the orientation of the selected pages</source>
        <translation>Enderezar las páginas seleccionadas, quitar sus bordes o corregir su orientación</translation>
    </message>
    <message>
        <source>Deskew</source>
        <translation>Corregir inclinación</translation>
    </message>
    <message>
        <source>Straighten the selected pages so that their lines of text are level</source>
        <translation>Enderezar las páginas seleccionadas para que sus líneas de texto queden horizontales</translation>
    </message>
    <message>
        <source>Remove borders</source>
        <translation>Quitar bordes</translation>
    </message>
    <message>
        <source>Turn the dark borders the scanner left around the selected pages white</source>
        <translation>Volver blancos los bordes oscuros que el escáner dejó alrededor de las páginas seleccionadas</translation>
    </message>
    <message>
        <source>Fix orientation</source>
        <translation>Corregir orientación</translation>
    </message>
    <message>
        <source>Turn the selected pages that were scanned upside down or sideways</source>
        <translation>Girar las páginas seleccionadas que se escanearon al revés o de lado</translation>
    </message>
    <message>
        <source>Deskew new pages</source>
        <translation>Corregir la inclinación de las páginas nuevas</translation>
    </message>
    <message>
        <source>Straighten each scanned or imported page as it arrives</source>
        <translation>Enderezar cada página escaneada o importada en cuanto llega</translation>
    </message>
    <message>
        <source>Remove borders of new pages</source>
        <translation>Quitar los bordes de las páginas nuevas</translation>
    </message>
    <message>
        <source>Whiten the dark borders of each scanned or imported page as it arrives</source>
        <translation>Blanquear los bordes oscuros de cada página escaneada o importada en cuanto llega</translation>
    </message>
    <message>
        <source>Fix orientation of new pages</source>
        <translation>Corregir la orientación de las páginas nuevas</translation>
    </message>
    <message>
        <source>Turn each scanned or imported page upright as it arrives</source>
        <translation>Poner al derecho cada página escaneada o importada en cuanto llega</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translatorcomment>the accelerator letter must differ from the other entries of the page menu</translatorcomment>
        <translation>Des&amp;hacer</translation>
    </message>
    <message>
        <source>Undo the last change to the pages (Ctrl+Z)</source>
        <translation>Deshacer el último cambio en las páginas (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Re&amp;do</source>
        <translation>&amp;Rehacer</translation>
    </message>
    <message>
        <source>Redo the change that was undone last (Ctrl+Shift+Z)</source>
        <translation>Rehacer el último cambio deshecho (Ctrl+Mayús+Z)</translation>
    </message>
    <message>
        <source>The selected pages needed no change.</source>
        <translation>Las páginas seleccionadas no necesitaban ningún cambio.</translation>
    </message>
    <message>
        <source>Make text searchable (OCR)</source>
        <translatorcomment>the check box on the output page beside &quot;Compressed (recommended)&quot;</translatorcomment>
        <translation>Texto con búsqueda (OCR)</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Idiomas</translation>
    </message>
    <message>
        <source>The languages of the pages&apos; text; tick several for pages that mix them</source>
        <translation>Los idiomas del texto de las páginas; marque varios para páginas que los mezclan</translation>
    </message>
    <message>
        <source>Text languages</source>
        <translation>Idiomas del texto</translation>
    </message>
    <message>
        <source>No language for text recognition is installed. Install the Debian package %1 to make searchable PDFs.</source>
        <translation>No hay ningún idioma instalado para el reconocimiento de texto. Instale el paquete de Debian %1 para crear PDF con búsqueda.</translation>
    </message>
    <message>
        <source>Recognise the text of the pages while you work, so that the PDF can be searched and its text copied</source>
        <translation>Reconocer el texto de las páginas mientras trabaja, para poder buscar en el PDF y copiar su texto</translation>
    </message>
    <message>
        <source>The text of the pages cannot be recognised: the language data did not load.
%1</source>
        <translation>El texto de las páginas no se puede reconocer: los datos del idioma no se cargaron.
%1</translation>
    </message>
    <message>
        <source>Text recognition</source>
        <translation>Reconocimiento de texto</translation>
    </message>
    <message>
        <source>The file was written, but these pages have no searchable text:
</source>
        <translation>El archivo se escribió, pero estas páginas no tienen texto con búsqueda:
</translation>
    </message>
</context>
<context>
    <name>TfrmOptionsPDF</name>
    <message>
        <source>File size</source>
        <translation>Tamaño del archivo</translation>
    </message>
    <message>
        <source>&amp;Standard</source>
        <translation>&amp;Estándar</translation>
    </message>
    <message>
        <source>S&amp;maller</source>
        <translation>Más &amp;pequeño</translation>
    </message>
    <message>
        <source>JBIG2 for black-and-white, grey as grey, Flate where it wins</source>
        <translation>JBIG2 para blanco y negro, gris como gris, Flate donde ocupe menos</translation>
    </message>
    <message>
        <source>&amp;Archival (PDF/A-2b)</source>
        <translation>&amp;Archivo (PDF/A-2b)</translation>
    </message>
</context>
<context>
    <name>TfrmView</name>
    <message>
        <source>The page file %1 could not be %2: %3</source>
        <translatorcomment>%2 is &quot;read&quot; or &quot;written&quot; (translated below); the two must make one sentence.</translatorcomment>
        <translation>El archivo de página %1 no se pudo %2: %3</translation>
    </message>
    <message>
        <source>First</source>
        <translation>Primera página</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Última página</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Página</translation>
    </message>
    <message>
        <source>read</source>
        <translation>leer</translation>
    </message>
    <message>
        <source>%1 x %2 pixels</source>
        <translation>%1 × %2 píxeles</translation>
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
        <translation>El portapapeles no contiene ninguna imagen.</translation>
    </message>
    <message>
        <source>The image on the clipboard is too large to paste (%1 x %2 pixels).</source>
        <translation>La imagen del portapapeles es demasiado grande para pegarla (%1 × %2 píxeles).</translation>
    </message>
    <message>
        <source>written</source>
        <translation>escribir</translation>
    </message>
</context>
<context>
    <name>leafrun::ImageAdjustDialog</name>
    <message>
        <source>Adjust image</source>
        <translation>Ajustar la imagen</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Resultado</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contraste</translation>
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
        <translation>Ecualización</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Girar</translation>
    </message>
    <message>
        <source>Gamma Correction</source>
        <translation>Corrección gamma</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Restablecer</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brillo</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Tono</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturación</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valor</translation>
    </message>
    <message>
        <source>Lightness</source>
        <translatorcomment>&quot;Lightness&quot; of HSL; German and Italian use the same word as for Brightness, on another tab.</translatorcomment>
        <translation>Luminosidad</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rojo</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Azul</translation>
    </message>
    <message>
        <source>Equalize the histogram</source>
        <translation>Ecualizar el histograma</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Ángulo</translation>
    </message>
    <message>
        <source>Angle (degrees, counter-clockwise):</source>
        <translation>Ángulo (grados, sentido antihorario):</translation>
    </message>
    <message>
        <source>Antialiased</source>
        <translation>Suavizado</translation>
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
%3 bits
%4 página(s)</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vista previa</translation>
    </message>
</context>
<context>
    <name>leafrun::ThumbnailGrid</name>
    <message>
        <source>Pages</source>
        <translation>Páginas</translation>
    </message>
    <message>
        <source>, blank</source>
        <translatorcomment>Appended to a page&apos;s name for screen readers (&quot;Page 3, blank&quot;).</translatorcomment>
        <translation>, en blanco</translation>
    </message>
    <message>
        <source>, %1 pages selected</source>
        <translation>, %1 páginas seleccionadas</translation>
    </message>
    <message>
        <source>blank</source>
        <translatorcomment>Badge drawn on the thumbnail of a page that looks blank; keep it short.</translatorcomment>
        <translation>en blanco</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <extracomment>A page&apos;s place in the grid, as a screen reader tells it.</extracomment>
        <translation>Página %1 de %2</translation>
    </message>
</context>
<context>
    <name>tScanTwain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Error inesperado: </translation>
    </message>
    <message>
        <source>the page could not be written</source>
        <translation>no se pudo escribir la página</translation>
    </message>
</context>
<context>
    <name>tVuzAruv</name>
    <message>
        <source>%1, page %2: %3</source>
        <translation>%1, página %2: %3</translation>
    </message>
    <message>
        <source>Not enough memory</source>
        <translation>Memoria insuficiente</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is read-only. Replace it anyway ?</source>
        <translation>El archivo «%1» es de solo lectura. ¿Desea reemplazarlo de todos modos?</translation>
    </message>
    <message>
        <source>There was an error while saving file...
</source>
        <translation>Se ha producido un error al guardar el archivo...
</translation>
    </message>
    <message>
        <source>This is not a session file</source>
        <translation>No es un archivo de sesión</translation>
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
        <translation>Imagen TIFF</translation>
    </message>
</context>
</TS>
