<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>DialogService</name>
    <message>
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informação</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Aviso</translation>
    </message>
</context>
<context>
    <name>DocumentRecovery</name>
    <message>
        <source>The journal of an earlier run, &quot;%1&quot;, cannot be used: %2.</source>
        <translatorcomment>&quot;Journal&quot;: the file in which Leafrun records the document&apos;s changes, for recovery after a crash.</translatorcomment>
        <translation>O registro de uma execução anterior, “%1”, não pode ser usado: %2.</translation>
    </message>
    <message>
        <source> It was moved to &quot;%1&quot;.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> Ele foi movido para “%1”.</translation>
    </message>
    <message>
        <source> Leafrun starts with a new document.</source>
        <translatorcomment>Follows the previous sentence; it starts with a space.</translatorcomment>
        <translation> O Leafrun começa com um novo documento.</translation>
    </message>
    <message>
        <source>Leafrun cannot keep the document for recovery after a crash: </source>
        <translatorcomment>The reason follows after the colon and the space.</translatorcomment>
        <translation>O Leafrun não pode guardar o documento para recuperá-lo após uma falha: </translation>
    </message>
    <message>
        <source>Leafrun did not close properly. Restore the document of the last run (%1 pages)?</source>
        <translation>O Leafrun não foi fechado corretamente. Restaurar o documento da última execução (%1 páginas)?</translation>
    </message>
    <message>
        <source>These pages could not be restored:
</source>
        <translation>Não foi possível restaurar estas páginas:
</translation>
    </message>
    <message>
        <source>Leafrun cannot keep a copy of the document for recovery after a crash: </source>
        <translation>O Leafrun não pode guardar uma cópia do documento para recuperá-lo após uma falha: </translation>
    </message>
</context>
<context>
    <name>ErrorGuard</name>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>Ocorreu um erro inesperado.</translation>
    </message>
</context>
<context>
    <name>HtmlHelp</name>
    <message>
        <source>Warning!</source>
        <translation>Atenção!</translation>
    </message>
    <message>
        <source>Unable to view HTML help (*.chm). Get new &quot;%1&quot; library (Debian package libchm1).</source>
        <translation>Não é possível exibir a ajuda HTML (*.chm). Instale a biblioteca “%1” (pacote Debian libchm1).</translation>
    </message>
    <message>
        <source>%1 is not a help file that can be shown.</source>
        <translation>%1 não é um arquivo de ajuda que possa ser exibido.</translation>
    </message>
</context>
<context>
    <name>IETW</name>
    <message>
        <source>Operation worked.</source>
        <translation>A operação foi bem-sucedida.</translation>
    </message>
    <message>
        <source>General failure. Unload Source immediately.</source>
        <translatorcomment>TWAIN condition codes: &quot;Source&quot; is the scanner&apos;s TWAIN driver, &quot;Source Manager&quot; the TWAIN manager.</translatorcomment>
        <translation>Falha geral. Descarregue a origem imediatamente.</translation>
    </message>
    <message>
        <source>Not enough memory to complete operation.</source>
        <translation>Memória insuficiente para concluir a operação.</translation>
    </message>
    <message>
        <source>Source Manager unable to find the specified Source.</source>
        <translation>O gerenciador de origens não encontrou a origem indicada.</translation>
    </message>
    <message>
        <source>Source is connected to maximum supported number of applications.</source>
        <translation>A origem já está conectada ao número máximo de aplicativos.</translation>
    </message>
    <message>
        <source>Source or Source Manager reported an error to the user and handled the error; no application action required.</source>
        <translation>A origem ou o gerenciador de origens informou e tratou um erro; o aplicativo não precisa fazer nada.</translation>
    </message>
    <message>
        <source>Capability not supported by Source or operation (get,set) is not supported on capability, or capability had dependencies on other capabilities and cannot be operated upon at this time</source>
        <translation>A origem não suporta a capacidade, a operação (ler, definir) não é suportada nela, ou ela depende de outras capacidades e não pode ser usada agora</translation>
    </message>
    <message>
        <source>Unrecognized operation triplet.</source>
        <translation>Trio de operação não reconhecido.</translation>
    </message>
    <message>
        <source>Data parameter out of supported range.</source>
        <translation>Parâmetro de dados fora do intervalo suportado.</translation>
    </message>
    <message>
        <source>Illegal operation for current Source Manager Source state.</source>
        <translation>Operação não permitida no estado atual do gerenciador de origens e da origem.</translation>
    </message>
    <message>
        <source>Unknown destination in DSM_Entry.</source>
        <translation>Destino desconhecido em DSM_Entry.</translation>
    </message>
    <message>
        <source>Capability not supported by Source.</source>
        <translation>Capacidade não suportada pela origem.</translation>
    </message>
    <message>
        <source>Operation not supported on capability.</source>
        <translation>Operação não suportada nesta capacidade.</translation>
    </message>
    <message>
        <source>Capability has dependencies on other capabilities and cannot be operated upon at this time.</source>
        <translation>A capacidade depende de outras capacidades e não pode ser usada agora.</translation>
    </message>
    <message>
        <source>File System operation is denied (file is protected).</source>
        <translation>Operação no sistema de arquivos negada (o arquivo está protegido).</translation>
    </message>
    <message>
        <source>Operation failed because file already exists.</source>
        <translation>A operação falhou porque o arquivo já existe.</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>Arquivo não encontrado.</translation>
    </message>
    <message>
        <source>Operation failed because directory is not empty.</source>
        <translation>A operação falhou porque a pasta não está vazia.</translation>
    </message>
    <message>
        <source>Transfer failed because of a feeder error</source>
        <translation>A transferência falhou por um erro no alimentador</translation>
    </message>
    <message>
        <source>Unknown Condition </source>
        <translatorcomment>The TWAIN condition code number follows after the space.</translatorcomment>
        <translation>Condição desconhecida </translation>
    </message>
</context>
<context>
    <name>TextTable</name>
    <message>
        <source>Click &quot;next&quot; to continue.</source>
        <comment>0 ClickNextToContinue</comment>
        <translatorcomment>The quoted word must match the translation of the Next button (string 7).</translatorcomment>
        <translation>Clique em “Avançar” para continuar.</translation>
    </message>
    <message>
        <source>Check Leafrun website for available updates</source>
        <comment>4 CheckForUpdates</comment>
        <translation>Procurar atualizações no site do Leafrun</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>5 Help</comment>
        <translation>Ajuda</translation>
    </message>
    <message>
        <source>Select a specified language for the program interface</source>
        <comment>6 SelectLanguage</comment>
        <translation>Escolher o idioma da interface</translation>
    </message>
    <message>
        <source>Next</source>
        <comment>7 Next</comment>
        <translation>Avançar</translation>
    </message>
    <message>
        <source>Document and Source definition</source>
        <comment>9 DocumentAndSourceDefinition</comment>
        <translation>Documento e origem</translation>
    </message>
    <message>
        <source>Start a new document or retrieve a previous session and select a scanning device.</source>
        <comment>10 DocumentAndSourceExplanation</comment>
        <translation>Comece um novo documento ou retome uma sessão anterior e escolha um scanner.</translation>
    </message>
    <message>
        <source>Document</source>
        <comment>11 Document</comment>
        <translation>Documento</translation>
    </message>
    <message>
        <source>New document</source>
        <comment>12 NewDocument</comment>
        <translation>Novo documento</translation>
    </message>
    <message>
        <source>Saved session...</source>
        <comment>13 SavedSession</comment>
        <translation>Sessão salva...</translation>
    </message>
    <message>
        <source>Source</source>
        <comment>14 Source</comment>
        <translatorcomment>The scanning device (TWAIN source) the pages come from. &quot;Origem&quot; rather than &quot;Fonte&quot;.</translatorcomment>
        <translation>Origem</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>15 Exit</comment>
        <translation>Sair</translation>
    </message>
    <message>
        <source>Page configuration</source>
        <comment>16 PageConfiguration</comment>
        <translatorcomment>The page where pages are scanned, imported and arranged; not a literal &quot;configuration&quot;.</translatorcomment>
        <translation>Preparação das páginas</translation>
    </message>
    <message>
        <source>Scan your document pages or import from image files on disk.</source>
        <comment>17 PageConfigurationExplanation</comment>
        <translation>Digitalize as páginas do documento ou importe arquivos de imagem do disco.</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>18 Scan</comment>
        <translation>Digitalizar</translation>
    </message>
    <message>
        <source>Import...</source>
        <comment>19 Import</comment>
        <translation>Importar...</translation>
    </message>
    <message>
        <source>Previous</source>
        <comment>20 Previous</comment>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Save session file</source>
        <comment>21 SaveSessionFile</comment>
        <translation>Salvar sessão</translation>
    </message>
    <message>
        <source>Loading...</source>
        <comment>22 Loading</comment>
        <translation>Carregando...</translation>
    </message>
    <message>
        <source>Output file definition</source>
        <comment>23 OutputFileDefinition</comment>
        <translation>Arquivo de saída</translation>
    </message>
    <message>
        <source>Select the file format, paper size and compression level to create your output.</source>
        <comment>24 OutputFileExplanation</comment>
        <translation>Escolha o formato do arquivo, o tamanho do papel e a compactação do documento a criar.</translation>
    </message>
    <message>
        <source>Output</source>
        <comment>25 Output</comment>
        <translation>Saída</translation>
    </message>
    <message>
        <source>File name</source>
        <comment>26 FileName</comment>
        <translation>Nome do arquivo</translation>
    </message>
    <message>
        <source>Format</source>
        <comment>27 Format</comment>
        <translation>Formato</translation>
    </message>
    <message>
        <source>Paper Size</source>
        <comment>28 PaperSize</comment>
        <translation>Tamanho do papel</translation>
    </message>
    <message>
        <source>Orientation</source>
        <comment>29 Orientation</comment>
        <translation>Orientação</translation>
    </message>
    <message>
        <source>Portrait</source>
        <comment>30 Portrait</comment>
        <translation>Retrato</translation>
    </message>
    <message>
        <source>Landscape</source>
        <comment>31 Landscape</comment>
        <translation>Paisagem</translation>
    </message>
    <message>
        <source>File Options</source>
        <comment>32 FileOptions</comment>
        <translation>Opções do arquivo</translation>
    </message>
    <message>
        <source>Create</source>
        <comment>33 Create</comment>
        <translation>Criar</translation>
    </message>
    <message>
        <source>Summary...</source>
        <comment>34 Summary</comment>
        <translation>Resumo...</translation>
    </message>
    <message>
        <source>Compressed (recommended)</source>
        <comment>35 Compressed</comment>
        <translation>Compactado (recomendado)</translation>
    </message>
    <message>
        <source>Create individual file for each page (auto count)</source>
        <comment>36 IndividualFilePerPage</comment>
        <translation>Um arquivo por página (numeração automática)</translation>
    </message>
    <message>
        <source>Set predefined page suffix for file name</source>
        <comment>37 SetPageSuffix</comment>
        <translatorcomment>Also the label of the prompt for the suffix (with a colon), e.g. &quot;_Pg_&quot; in report_Pg_1.pdf.</translatorcomment>
        <translation>Sufixo de página para o nome do arquivo</translation>
    </message>
    <message>
        <source>Saving...</source>
        <comment>38 Saving</comment>
        <translation>Salvando...</translation>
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
        <translation>Modo arrastar</translation>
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
        <translation>Aqui...</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>45 Delete</comment>
        <translatorcomment>&quot;Excluir&quot; (Brazilian usage) rather than &quot;Apagar&quot;; &quot;Salvar&quot; likewise rather than &quot;Gravar&quot;.</translatorcomment>
        <translation>Excluir</translation>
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
        <translation>Ajustar à largura</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <comment>48 FitToHeight</comment>
        <translation>Ajustar à altura</translation>
    </message>
    <message>
        <source>Rotate left</source>
        <comment>49 RotateLeft</comment>
        <translation>Girar para a esquerda</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <comment>50 RotateRight</comment>
        <translation>Girar para a direita</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <comment>51 CopyToClipboard</comment>
        <translation>Copiar para a área de transferência</translation>
    </message>
    <message>
        <source>Crop to Selection</source>
        <comment>52 CropToSelection</comment>
        <translation>Recortar para a seleção</translation>
    </message>
    <message>
        <source>Paste from clipboard as new layer</source>
        <comment>53 PasteAsLayer</comment>
        <translation>Colar da área de transferência como nova camada</translation>
    </message>
    <message>
        <source>Apply layer into image</source>
        <comment>54 ApplyLayer</comment>
        <translation>Mesclar a camada à imagem</translation>
    </message>
    <message>
        <source>delete layer from image</source>
        <comment>55 DeleteLayer</comment>
        <translatorcomment>The English starts in lower case; the translations use the usual capital.</translatorcomment>
        <translation>Excluir a camada da imagem</translation>
    </message>
    <message>
        <source>adjust image</source>
        <comment>56 AdjustImage</comment>
        <translation>Ajustar a imagem</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>59 Ok</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>60 Cancel</comment>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Scan settings</source>
        <comment>61 ScanSettings</comment>
        <translation>Configurações de digitalização</translation>
    </message>
    <message>
        <source>Method</source>
        <comment>62 Method</comment>
        <translation>Método</translation>
    </message>
    <message>
        <source>Manufacturer dialog</source>
        <comment>63 ManufacturerDialog</comment>
        <translation>Janela do fabricante</translation>
    </message>
    <message>
        <source>No dialog (application scan)</source>
        <comment>64 NoDialog</comment>
        <translatorcomment>&quot;application scan&quot; means Leafrun drives the scanner itself; the radio button is narrow (half of 387 px).</translatorcomment>
        <translation>Sem janela (pelo Leafrun)</translation>
    </message>
    <message>
        <source>Color type</source>
        <comment>65 ColorType</comment>
        <translatorcomment>Label of the colour mode list (line art, greyscale, colour), 112 px wide with its colon.</translatorcomment>
        <translation>Modo de cor</translation>
    </message>
    <message>
        <source>Resolution (DPI)</source>
        <comment>66 Resolution</comment>
        <translation>Resolução (DPI)</translation>
    </message>
    <message>
        <source>Line art (black &amp;white)</source>
        <comment>67 LineArt</comment>
        <translatorcomment>Shown in a drop-down list, where the &quot;&amp;&quot; stays visible as in the English text.</translatorcomment>
        <translation>Traço (preto e &amp;branco)</translation>
    </message>
    <message>
        <source>Greyscale</source>
        <comment>68 Greyscale</comment>
        <translation>Tons de cinza</translation>
    </message>
    <message>
        <source>Color</source>
        <comment>69 Color</comment>
        <translation>Colorido</translation>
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
        <translation>Brilho</translation>
    </message>
    <message>
        <source>Contrast</source>
        <comment>72 Contrast</comment>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>B/W Post processing</source>
        <comment>73 BwPostProcessing</comment>
        <translatorcomment>&quot;P&amp;&amp;B&quot; shows as P&amp;B (preto e branco) in the group title.</translatorcomment>
        <translation>Pós-processamento P&amp;&amp;B</translation>
    </message>
    <message>
        <source>Inverse</source>
        <comment>74 Inverse</comment>
        <translation>Inverter</translation>
    </message>
    <message>
        <source>Options</source>
        <comment>75 Options</comment>
        <translation>Opções</translation>
    </message>
    <message>
        <source>PDF Properties</source>
        <comment>76 PdfProperties</comment>
        <translation>Propriedades do PDF</translation>
    </message>
    <message>
        <source>Title</source>
        <comment>77 Title</comment>
        <translation>Título</translation>
    </message>
    <message>
        <source>Subject</source>
        <comment>78 Subject</comment>
        <translation>Assunto</translation>
    </message>
    <message>
        <source>Keywords</source>
        <comment>79 Keywords</comment>
        <translation>Palavras-chave</translation>
    </message>
    <message>
        <source>Author</source>
        <comment>80 Author</comment>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Upgrade found</source>
        <comment>81 UpgradeFound</comment>
        <translation>Nova versão disponível</translation>
    </message>
    <message>
        <source>Open download page in web browser</source>
        <comment>82 OpenDownloadPage</comment>
        <translation>Abrir a página de download no navegador</translation>
    </message>
    <message>
        <source>Set Options</source>
        <comment>83 SetOptions</comment>
        <translatorcomment>Caption of the language dialog.</translatorcomment>
        <translation>Preferências</translation>
    </message>
    <message>
        <source>Available languages:</source>
        <comment>84 AvailableLanguages</comment>
        <translation>Idiomas disponíveis:</translation>
    </message>
    <message>
        <source>The file %0:s was successfully saved.</source>
        <comment>85 FileSaved</comment>
        <translation>O arquivo %0:s foi salvo com sucesso.</translation>
    </message>
    <message>
        <source>Clear all and create another document ?</source>
        <comment>86 ClearAllAndCreateAnother</comment>
        <translation>Limpar tudo e criar outro documento?</translation>
    </message>
    <message>
        <source>Scan another page ?</source>
        <comment>87 ScanAnotherPage</comment>
        <translation>Digitalizar outra página?</translation>
    </message>
    <message>
        <source>Page %0:s will be deleted. Continue ?</source>
        <comment>88 PageWillBeDeleted</comment>
        <translation>A página %0:s será excluída. Continuar?</translation>
    </message>
    <message>
        <source>The file &quot;%0:s&quot; already exists. Do you wish to overwrite it ?</source>
        <comment>89 FileExistsOverwrite</comment>
        <translation>O arquivo “%0:s” já existe. Deseja substituí-lo?</translation>
    </message>
    <message>
        <source>This will close this application. Do you wish to continue?</source>
        <comment>90 CloseApplication</comment>
        <translation>O Leafrun será fechado. Deseja continuar?</translation>
    </message>
    <message>
        <source>No update is currently available.</source>
        <comment>91 NoUpdateAvailable</comment>
        <translation>Nenhuma atualização disponível no momento.</translation>
    </message>
    <message>
        <source>You loaded a saved session. Do you want to update &quot;%0:s&quot; now ?</source>
        <comment>92 UpdateSavedSession</comment>
        <translation>Você carregou uma sessão salva. Deseja atualizar “%0:s” agora?</translation>
    </message>
    <message>
        <source>The selected area has been copied to the clipboard.</source>
        <comment>93 AreaCopied</comment>
        <translation>A área selecionada foi copiada para a área de transferência.</translation>
    </message>
    <message>
        <source>The selected area will become the current page. Changes cannot be reversed. Do you wish to proceed?</source>
        <comment>94 SelectionBecomesPage</comment>
        <translation>A área selecionada se tornará a página atual. As alterações não poderão ser desfeitas. Deseja continuar?</translation>
    </message>
    <message>
        <source>Changes were made to this page. Apply changes?</source>
        <comment>95 ApplyChanges</comment>
        <translation>Esta página foi alterada. Aplicar as alterações?</translation>
    </message>
    <message>
        <source>%0:s (build %1:s) is available for download.</source>
        <comment>100 UpdateAvailable</comment>
        <translatorcomment>&quot;build&quot; kept in English.</translatorcomment>
        <translation>%0:s (build %1:s) está disponível para download.</translation>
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
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <comment>103 No</comment>
        <translation>Não</translation>
    </message>
    <message>
        <source>Twain Acquisition</source>
        <comment>107 TwainAcquisition</comment>
        <translation>Aquisição TWAIN</translation>
    </message>
    <message>
        <source>Enable explicit driver session opening</source>
        <comment>108 EnableExplicitSessionOpening</comment>
        <translation>Abrir explicitamente a sessão do driver</translation>
    </message>
    <message>
        <source>Enable progress indicator</source>
        <comment>109 EnableProgressIndicator</comment>
        <translation>Mostrar o progresso</translation>
    </message>
    <message>
        <source>Compatibility mode</source>
        <comment>110 CompatibilityMode</comment>
        <translation>Modo de compatibilidade</translation>
    </message>
    <message>
        <source>Storage</source>
        <comment>111 Storage</comment>
        <translation>Armazenamento</translation>
    </message>
    <message>
        <source>Keep all images in memory (use Memory Mode)</source>
        <comment>112 KeepImagesInMemory</comment>
        <translation>Manter todas as imagens na memória (modo memória)</translation>
    </message>
    <message>
        <source>Automatically check for update on opening</source>
        <comment>113 AutoCheckForUpdate</comment>
        <translation>Procurar atualizações ao iniciar</translation>
    </message>
    <message>
        <source>Negociate parameters with device</source>
        <comment>114 NegotiateWithDevice</comment>
        <translation>Negociar os parâmetros com o dispositivo</translation>
    </message>
    <message>
        <source>%0:d file(s) were saved. %1:d file(s) were ignored.</source>
        <comment>115 FilesSavedAndIgnored</comment>
        <translatorcomment>Written as &quot;label: number&quot; so that one form fits every count.</translatorcomment>
        <translation>Arquivos salvos: %0:d. Arquivos ignorados: %1:d.</translation>
    </message>
    <message>
        <source>Create &amp;&amp; close</source>
        <comment>116 CreateAndClose</comment>
        <translatorcomment>&quot;&amp;&amp;&quot; shows one &quot;&amp;&quot; on the button.</translatorcomment>
        <translation>Criar &amp;&amp; fechar</translation>
    </message>
    <message>
        <source>%0:s is not a valid file name.</source>
        <comment>117 InvalidFileName</comment>
        <translation>%0:s não é um nome de arquivo válido.</translation>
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
        <translation>Idiomas disponíveis</translation>
    </message>
    <message>
        <source>The texts of %1 could not be loaded from %2.</source>
        <translatorcomment>%1 is the language&apos;s own name (e.g. Deutsch), %2 a folder.</translatorcomment>
        <translation>Não foi possível carregar os textos em %1 de %2.</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Unexpected error: </source>
        <translation>Erro inesperado: </translation>
    </message>
    <message>
        <source>Delete the %1 selected pages ?</source>
        <translation>Excluir as %1 páginas selecionadas?</translation>
    </message>
    <message>
        <source>Leafrun saved session files (*.sis)</source>
        <translation>Sessões salvas do Leafrun (*.sis)</translation>
    </message>
    <message>
        <source>All graphics</source>
        <translation>Todas as imagens</translation>
    </message>
    <message>
        <source>TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)</source>
        <translation>Imagem TIFF (TIF;TIFF;FAX;G3N;G3F)</translation>
    </message>
    <message>
        <source>JPEG Bitmap (JPG;JPEG;JPE)</source>
        <translation>Imagem JPEG (JPG;JPEG;JPE)</translation>
    </message>
    <message>
        <source>PaintBrush (PCX)</source>
        <translation>PaintBrush (PCX)</translation>
    </message>
    <message>
        <source>Windows Bitmap (BMP;DIB;RLE)</source>
        <translation>Bitmap do Windows (BMP;DIB;RLE)</translation>
    </message>
    <message>
        <source>Windows Icon (ICO)</source>
        <translation>Ícone do Windows (ICO)</translation>
    </message>
    <message>
        <source>Windows Cursor (CUR)</source>
        <translation>Cursor do Windows (CUR)</translation>
    </message>
    <message>
        <source>Portable Network Graphics (PNG)</source>
        <translation>Portable Network Graphics (PNG)</translation>
    </message>
    <message>
        <source>Windows Metafile (WMF)</source>
        <translation>Metarquivo do Windows (WMF)</translation>
    </message>
    <message>
        <source>Enhanced Windows Metafile (EMF)</source>
        <translation>Metarquivo avançado do Windows (EMF)</translation>
    </message>
    <message>
        <source>Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)</source>
        <translation>Imagem Targa (TGA;TARGA;VDA;ICB;VST;PIX)</translation>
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
        <translation>Fluxo de código JPEG 2000 (J2K;JPC;J2C)</translation>
    </message>
    <message>
        <source>Video for Windows (AVI)</source>
        <translation>Vídeo para Windows (AVI)</translation>
    </message>
    <message>
        <source>%1 files (*%2)</source>
        <translatorcomment>%1 is the format&apos;s name from the Format list, e.g. &quot;PDF (Adobe Portable Document)&quot;.</translatorcomment>
        <translation>Arquivos %1 (*%2)</translation>
    </message>
    <message>
        <source>The session could not be loaded.
</source>
        <translation>Não foi possível carregar a sessão.
</translation>
    </message>
    <message>
        <source>These files could not be imported:
</source>
        <translation>Não foi possível importar estes arquivos:
</translation>
    </message>
    <message>
        <source>Rotate &amp;left</source>
        <translation>Girar para a &amp;esquerda</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the left</source>
        <translation>Girar as páginas selecionadas um quarto de volta para a esquerda</translation>
    </message>
    <message>
        <source>Rotate &amp;right</source>
        <translation>Girar para a &amp;direita</translation>
    </message>
    <message>
        <source>Turn the selected pages a quarter to the right</source>
        <translation>Girar as páginas selecionadas um quarto de volta para a direita</translation>
    </message>
    <message>
        <source>Rotate 180°</source>
        <translation>Girar 180°</translation>
    </message>
    <message>
        <source>Turn the selected pages upside down</source>
        <translation>Virar as páginas selecionadas de cabeça para baixo</translation>
    </message>
    <message>
        <source>Flip left to right</source>
        <translation>Espelhar na horizontal</translation>
    </message>
    <message>
        <source>Mirror the selected pages left to right</source>
        <translation>Espelhar as páginas selecionadas da esquerda para a direita</translation>
    </message>
    <message>
        <source>Flip top to bottom</source>
        <translation>Espelhar na vertical</translation>
    </message>
    <message>
        <source>Mirror the selected pages top to bottom</source>
        <translation>Espelhar as páginas selecionadas de cima para baixo</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>Selecionar &amp;tudo</translation>
    </message>
    <message>
        <source>Select every page</source>
        <translation>Selecionar todas as páginas</translation>
    </message>
    <message>
        <source>Select blank pages</source>
        <translation>Selecionar páginas em branco</translation>
    </message>
    <message>
        <source>Select the pages marked blank, to check or delete them</source>
        <translation>Selecionar as páginas marcadas em branco, para conferir ou excluir</translation>
    </message>
    <message>
        <source>Reverse order</source>
        <translation>Inverter a ordem</translation>
    </message>
    <message>
        <source>Reverse the order of the selected pages, or of all pages</source>
        <translation>Inverter a ordem das páginas selecionadas ou de todas as páginas</translation>
    </message>
    <message>
        <source>Interleave fronts and backs</source>
        <translatorcomment>Puts each back page after its front page after a duplex scan in two passes.</translatorcomment>
        <translation>Intercalar frente e verso</translation>
    </message>
    <message>
        <source>The first half are fronts, the second half backs: put each back after its front</source>
        <translation>A primeira metade são frentes e a segunda, versos: cada verso vai depois da sua frente</translation>
    </message>
    <message>
        <source>Backs scanned in reverse order</source>
        <translation>Versos digitalizados na ordem inversa</translation>
    </message>
    <message>
        <source>The stack was turned over for the backs, so the last page is the back of the first</source>
        <translation>A pilha foi virada para os versos, então a última página é o verso da primeira</translation>
    </message>
    <message>
        <source>Insert new pages after the selected page</source>
        <translation>Inserir as novas páginas após a selecionada</translation>
    </message>
    <message>
        <source>Scanned and imported pages go after the selected page instead of at the end</source>
        <translation>As páginas digitalizadas e importadas entram após a selecionada em vez de no final</translation>
    </message>
    <message>
        <source>No page is marked blank.</source>
        <translation>Nenhuma página está marcada em branco.</translation>
    </message>
    <message>
        <source>Recent sessions:</source>
        <translation>Sessões recentes:</translation>
    </message>
    <message>
        <source>Recent sessions</source>
        <translation>Sessões recentes</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Remover da lista</translation>
    </message>
    <message>
        <source>The file is missing.</source>
        <translation>O arquivo não foi encontrado.</translation>
    </message>
    <message>
        <source>Searching for sources…</source>
        <translation>Procurando origens…</translation>
    </message>
    <message>
        <source>Straighten</source>
        <translatorcomment>the button under Import that opens Deskew, Remove borders and Fix orientation; it is narrow</translatorcomment>
        <translation>Endireitar</translation>
    </message>
    <message>
        <source>Deskew, remove borders or fix the orientation of the selected pages</source>
        <translation>Endireitar as páginas selecionadas, remover as bordas ou corrigir a orientação</translation>
    </message>
    <message>
        <source>Deskew</source>
        <translation>Corrigir inclinação</translation>
    </message>
    <message>
        <source>Straighten the selected pages so that their lines of text are level</source>
        <translation>Endireitar as páginas selecionadas para que as linhas de texto fiquem horizontais</translation>
    </message>
    <message>
        <source>Remove borders</source>
        <translation>Remover bordas</translation>
    </message>
    <message>
        <source>Turn the dark borders the scanner left around the selected pages white</source>
        <translation>Deixar brancas as bordas escuras que o scanner deixou em volta das páginas selecionadas</translation>
    </message>
    <message>
        <source>Fix orientation</source>
        <translation>Corrigir orientação</translation>
    </message>
    <message>
        <source>Turn the selected pages that were scanned upside down or sideways</source>
        <translation>Girar as páginas selecionadas que foram digitalizadas de cabeça para baixo ou de lado</translation>
    </message>
    <message>
        <source>Deskew new pages</source>
        <translation>Corrigir a inclinação das páginas novas</translation>
    </message>
    <message>
        <source>Straighten each scanned or imported page as it arrives</source>
        <translation>Endireitar cada página digitalizada ou importada assim que chega</translation>
    </message>
    <message>
        <source>Remove borders of new pages</source>
        <translation>Remover as bordas das páginas novas</translation>
    </message>
    <message>
        <source>Whiten the dark borders of each scanned or imported page as it arrives</source>
        <translation>Branquear as bordas escuras de cada página digitalizada ou importada assim que chega</translation>
    </message>
    <message>
        <source>Fix orientation of new pages</source>
        <translation>Corrigir a orientação das páginas novas</translation>
    </message>
    <message>
        <source>Turn each scanned or imported page upright as it arrives</source>
        <translation>Colocar na posição certa cada página digitalizada ou importada assim que chega</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translatorcomment>the accelerator letter must differ from the other entries of the page menu</translatorcomment>
        <translation>Des&amp;fazer</translation>
    </message>
    <message>
        <source>Undo the last change to the pages (Ctrl+Z)</source>
        <translation>Desfazer a última alteração nas páginas (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Re&amp;do</source>
        <translation>&amp;Refazer</translation>
    </message>
    <message>
        <source>Redo the change that was undone last (Ctrl+Shift+Z)</source>
        <translation>Refazer a última alteração desfeita (Ctrl+Shift+Z)</translation>
    </message>
    <message>
        <source>The selected pages needed no change.</source>
        <translation>As páginas selecionadas não precisavam de nenhuma alteração.</translation>
    </message>
    <message>
        <source>Make text searchable (OCR)</source>
        <translatorcomment>the check box on the output page beside &quot;Compressed (recommended)&quot;</translatorcomment>
        <translation>Texto pesquisável (OCR)</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Idiomas</translation>
    </message>
    <message>
        <source>The languages of the pages&apos; text; tick several for pages that mix them</source>
        <translation>Os idiomas do texto das páginas; marque vários para páginas que os misturam</translation>
    </message>
    <message>
        <source>Text languages</source>
        <translation>Idiomas do texto</translation>
    </message>
    <message>
        <source>No language for text recognition is installed. Install the Debian package %1 to make searchable PDFs.</source>
        <translation>Nenhum idioma para reconhecimento de texto está instalado. Instale o pacote Debian %1 para criar PDFs pesquisáveis.</translation>
    </message>
    <message>
        <source>Recognise the text of the pages while you work, so that the PDF can be searched and its text copied</source>
        <translation>Reconhecer o texto das páginas enquanto você trabalha, para que o PDF possa ser pesquisado e seu texto copiado</translation>
    </message>
    <message>
        <source>The text of the pages cannot be recognised: the language data did not load.
%1</source>
        <translation>O texto das páginas não pode ser reconhecido: os dados do idioma não foram carregados.
%1</translation>
    </message>
    <message>
        <source>Text recognition</source>
        <translation>Reconhecimento de texto</translation>
    </message>
    <message>
        <source>The file was written, but these pages have no searchable text:
</source>
        <translation>O arquivo foi gravado, mas estas páginas não têm texto pesquisável:
</translation>
    </message>
</context>
<context>
    <name>TfrmOptionsPDF</name>
    <message>
        <source>File size</source>
        <translation>Tamanho do arquivo</translation>
    </message>
    <message>
        <source>&amp;Standard</source>
        <translation>&amp;Padrão</translation>
    </message>
    <message>
        <source>S&amp;maller</source>
        <translation>&amp;Menor</translation>
    </message>
    <message>
        <source>JBIG2 for black-and-white, grey as grey, Flate where it wins</source>
        <translation>JBIG2 para preto e branco, cinza como cinza, Flate onde ficar menor</translation>
    </message>
    <message>
        <source>&amp;Archival (PDF/A-2b)</source>
        <translation>&amp;Arquivamento (PDF/A-2b)</translation>
    </message>
</context>
<context>
    <name>TfrmView</name>
    <message>
        <source>The page file %1 could not be %2: %3</source>
        <translatorcomment>%2 is &quot;read&quot; or &quot;written&quot; (translated below); the two must make one sentence.</translatorcomment>
        <translation>O arquivo de página %1 não pôde ser %2: %3</translation>
    </message>
    <message>
        <source>First</source>
        <translation>Primeira página</translation>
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
        <translation>lido</translation>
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
        <translation>%1 DPI</translation>
    </message>
    <message>
        <source>The clipboard holds no image.</source>
        <translation>A área de transferência não contém nenhuma imagem.</translation>
    </message>
    <message>
        <source>The image on the clipboard is too large to paste (%1 x %2 pixels).</source>
        <translation>A imagem da área de transferência é grande demais para colar (%1 × %2 pixels).</translation>
    </message>
    <message>
        <source>written</source>
        <translation>gravado</translation>
    </message>
</context>
<context>
    <name>leafrun::ImageAdjustDialog</name>
    <message>
        <source>Adjust image</source>
        <translation>Ajustar a imagem</translation>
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
        <translation>Equalização</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Girar</translation>
    </message>
    <message>
        <source>Gamma Correction</source>
        <translation>Correção de gama</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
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
        <translation>Redefinir</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brilho</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Matiz</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturação</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valor</translation>
    </message>
    <message>
        <source>Lightness</source>
        <translatorcomment>&quot;Lightness&quot; of HSL; German and Italian use the same word as for Brightness, on another tab.</translatorcomment>
        <translation>Luminosidade</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Vermelho</translation>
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
        <translation>Equalizar o histograma</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Ângulo</translation>
    </message>
    <message>
        <source>Angle (degrees, counter-clockwise):</source>
        <translation>Ângulo (graus, sentido anti-horário):</translation>
    </message>
    <message>
        <source>Antialiased</source>
        <translation>Suavização</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gama</translation>
    </message>
    <message>
        <source>Gamma:</source>
        <translation>Gama:</translation>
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
        <translation>Visualização</translation>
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
        <translation>, em branco</translation>
    </message>
    <message>
        <source>, %1 pages selected</source>
        <translation>, %1 páginas selecionadas</translation>
    </message>
    <message>
        <source>blank</source>
        <translatorcomment>Badge drawn on the thumbnail of a page that looks blank; keep it short.</translatorcomment>
        <translation>em branco</translation>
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
        <translation>Erro inesperado: </translation>
    </message>
    <message>
        <source>the page could not be written</source>
        <translation>não foi possível gravar a página</translation>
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
        <translation>Memória insuficiente</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is read-only. Replace it anyway ?</source>
        <translation>O arquivo “%1” é somente leitura. Substituir mesmo assim?</translation>
    </message>
    <message>
        <source>There was an error while saving file...
</source>
        <translation>Ocorreu um erro ao salvar o arquivo...
</translation>
    </message>
    <message>
        <source>This is not a session file</source>
        <translation>Não é um arquivo de sessão</translation>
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
        <translation>Imagem TIFF</translation>
    </message>
</context>
</TS>
