<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="fr_FR">
<context>
    <name>AAC::Acquisition</name>
    <message>
        <source>La vidéo du suivi est enregistrée dans le fichier « %1 ».</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AAC::EE::Backends</name>
    <message>
        <source>cette version d&apos;Orvane est construite sans %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>/dev/uinput n&apos;est pas accessible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>le serveur X ne répond pas ou n&apos;offre pas l&apos;extension XTest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ne peut pas envoyer les événements de la souris</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installez la règle udev fournie avec Orvane (le guide explique comment), puis rouvrez la session.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvane ne peut pas déplacer le pointeur%1%2 : %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> dans cette session Wayland</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> avec --backend %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> et </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvane ne peut pas déplacer le pointeur : %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AAC::EE::UinputBackend</name>
    <message>
        <source>%1 n&apos;existe pas (module uinput du noyau non chargé)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>accès refusé à %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>impossible d&apos;ouvrir %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>taille d&apos;écran invalide : %1 x %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>le noyau refuse de créer le périphérique %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Kep::Controles</name>
    <message>
        <source>réglage inactif (un mode automatique le commande) ou en lecture seule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>la webcam est occupée</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>valeur refusée par le pilote</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>la webcam a été débranchée</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>webcam fermée</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Kep::Enregistreur</name>
    <message>
        <source>Attention, la vidéo ne peut pas être enregistrée dans le fichier « %1 ». Le suivi continue sans enregistrement.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::Affichage</name>
    <message>
        <source> et </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>orvane : impossible de détecter la zone de notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DISPLAY (%1) ne répond pas</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 sont vides</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 est vide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>aucun affichage n&apos;est disponible (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::Arguments</name>
    <message>
        <source>l&apos;argument n° %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>la valeur de l&apos;option %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>orvane : %1 contient des octets qui ne forment pas un texte UTF-8 ; renommez ce fichier ou ce dossier, ou donnez-en un autre.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::Donnees</name>
    <message>
        <source>Le dossier « %1 » n&apos;a pas pu être créé.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvane ne peut pas écrire dans son dossier de données (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvane est déjà lancé : son icône se trouve dans la zone de notification.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Le lancement automatique n&apos;a pas pu être retiré (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Le lancement automatique n&apos;a pas pu être enregistré (%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::FenetreSansZone</name>
    <message>
        <source>Aucune zone de notification n&apos;a été trouvée : Orvane s&apos;affiche dans cette fenêtre, qui se fermera d&apos;elle-même quand l&apos;icône pourra prendre sa place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sous GNOME, installez l&apos;extension AppIndicator (paquet Debian « gnome-shell-extension-appindicator ») puis activez-la : l&apos;icône d&apos;Orvane apparaîtra dans la barre du haut.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Une zone de notification est apparue : quittez Orvane et relancez-le pour y retrouver son icône.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::MenuWebcam</name>
    <message>
        <source>Webcam</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aucune webcam détectée</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::Notifications</name>
    <message>
        <source>Ouvrir</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::Options</name>
    <message>
        <source>La webcam : un numéro (0), un périphérique
(/dev/video2) ou un fichier vidéo, rejoué comme
une webcam.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enregistre les images analysées pendant le suivi
dans FICHIER.avi (MJPG), à rejouer avec --camera.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Impose la façon d&apos;envoyer les événements de la
souris : xtest (session X11) ou uinput (/dev/uinput,
pour Wayland).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Garde le calibrage dans DOSSIER/calibrage/.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N&apos;écrit pas de ligne à chaque pas du suivi.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Affiche cette aide.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Affiche la version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>orvane : %1 ; « orvane --help » donne la liste des options.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>il manque la valeur de l&apos;option %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option inconnue « %1 »</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>l&apos;option %1 ne prend pas de valeur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ligne de commande incorrecte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>argument inattendu « %1 »</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--backend attend xtest ou uinput, pas « %1 »</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Utilisation : orvane [options]
Orvane déplace le pointeur de la souris d&apos;une seule main : un gant à trois DEL
face à une webcam. Il vit dans la zone de notification.

Options :
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Le calibrage :
  Avec --data-dir DOSSIER, Orvane lit et écrit son calibrage dans
  DOSSIER/calibrage/. Sinon, lancé dans un dossier qui contient calibrage/,
  il y travaille ; lancé ailleurs (menu des applications, démarrage de la
  session), il le garde dans le dossier de données de l&apos;utilisateur,
  ~/.local/share/Orvane/calibrage/, créé au premier lancement.

Les événements de la souris :
  Sans --backend, Orvane prend XTest dans une session X11 et uinput dans une
  session Wayland, ou l&apos;autre quand le premier n&apos;est pas disponible.
  --backend xtest ou --backend uinput impose l&apos;un des deux ; uinput demande
  l&apos;accès à /dev/uinput, que la règle udev installée avec Orvane donne à
  l&apos;utilisateur de la session.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::Parametres</name>
    <message>
        <source>Webcam</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensibilité (part de l&apos;image qui couvre l&apos;écran)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lissage du pointeur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Réactivité du lissage adaptatif</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Écran piloté</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Délai avant un glisser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Relâcher le bouton sans DEL visible après</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Orv::Tray</name>
    <message>
        <source>endommagés</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>endommagé</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>illisibles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>illisible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>le refaire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>les calibrages des couleurs et du mouvement sont %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>le calibrage des couleurs est %1 et le calibrage du mouvement est %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>les refaire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>le calibrage des couleurs est %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> et calibrer le mouvement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>le calibrage du mouvement est %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> et calibrer les couleurs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, %1 : pour pouvoir utiliser Orvane vous devez %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, aucune webcam n&apos;a pu être ouverte : le suivi est arrêté.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, la webcam n&apos;envoie plus d&apos;images : le suivi est arrêté.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>le calibrage des couleurs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>le calibrage du mouvement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, %1 est endommagé (%2) : le suivi est arrêté, vous devez le refaire.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, %1 n&apos;a pas pu être lu (%2) : le suivi est arrêté.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>prêt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>calibrage du mouvement à faire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>calibrage des couleurs à faire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>calibrage des couleurs et du mouvement à faire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>la plateforme %1 n&apos;affiche rien</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;^-_-^&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Calibrage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Aide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quitter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lancer à l&apos;ouverture de session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>suivi en cours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>calibrage en cours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Le guide d&apos;utilisation est introuvable : Orvane n&apos;est peut-être pas installé en entier.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Le guide d&apos;utilisation n&apos;a pas pu être ouvert : aucun navigateur n&apos;a répondu. Vous le trouverez ici : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvane — %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Réglages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, la vidéo « %1 » est introuvable : le suivi est arrêté.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, la vidéo « %1 » n&apos;a pas pu être lue : le suivi est arrêté.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vous pouvez maintenant utiliser Orvane : choisissez « Start » dans le menu de l&apos;icône.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, pour pouvoir utiliser Orvane vous devez calibrer le mouvement : choisissez « Calibrage » dans le menu de l&apos;icône.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attention, pour pouvoir utiliser Orvane vous devez calibrer les couleurs : choisissez « Calibrage » dans le menu de l&apos;icône.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pour pouvoir utiliser Orvane, vous devez d&apos;abord calibrer le gant : cliquez sur ce message ou choisissez « Calibrage » dans le menu de l&apos;icône.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UIKep</name>
    <message>
        <source>Calibrage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Visualisation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Console</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Le calibrage n&apos;a pas pu être enregistré, consultez l&apos;aide pour plus d&apos;informations.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Détection large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Détection fine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibrage des couleurs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibrage du mouvement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Commencer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calcul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enregistrer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Les 3 ronds sont trop proches les uns des autres : il faut au moins %1 pixels entre deux ronds.
Cliquez à nouveau sur le centre de chacune des 3 diodes, puis enregistrez.
Si les diodes se touchent sur l&apos;image, choisissez à nouveau le calibrage du mouvement et écartez légèrement les doigts.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bonjour, nous allons procéder au calibrage du gant.
Veuillez prendre le temps de bien lire les instructions.
Le calibrage se fait en 2 étapes :
- calibrage des couleurs ;
- calibrage du mouvement.
Vous pouvez choisir en bas à gauche le calibrage à effectuer. Cependant, la première fois, vous devez faire les 2 étapes.
Cliquez sur le bouton « Commencer » après avoir choisi le calibrage à effectuer.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vous devriez voir apparaître les images de votre webcam à l&apos;écran. Si ce n&apos;est pas le cas, consultez l&apos;aide.
L&apos;image est montrée comme dans un miroir. Si elle est à l&apos;envers, il vous suffit de retourner la webcam ou d&apos;appuyer sur le bouton « Rotation ».
Vous devez tout d&apos;abord positionner la webcam de manière à ce qu&apos;elle soit face à vous.
Ensuite, mettez le gant de contrôle puis allumez les diodes.
Positionnez le gant et vos doigts de telle manière que la webcam affiche les 3 diodes distinctement sur l&apos;image.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Positionnez vos doigts de manière à ce que cette position corresponde à un déplacement (doigts légèrement écartés).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ne bougez plus le gant et, avec votre autre main, appuyez sur le bouton « Capture ».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vous devez entourer chacune des 3 diodes sur l&apos;image par un rectangle.
Pour cela, cliquez gauche, maintenez le clic et entourez la zone qui correspond à la diode.
Relâchez le bouton de la souris pour valider. Pour annuler un rectangle, il suffit de cliquer droit dessus.
Attention : il est important de bien faire cette étape et d&apos;entourer au mieux les 3 diodes.
Vous pouvez ensuite choisir le type de détection dans le menu déroulant ; il est toutefois conseillé de laisser celui par défaut, la détection large.
Une fois les 3 diodes entourées, cliquez sur le bouton « Calcul ».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calcul du seuil en cours, veuillez patienter…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>À l&apos;écran apparaît une image en noir et blanc qui indique l&apos;emplacement des diodes.
Cliquez droit sur les zones que vous avez précédemment créées pour les faire disparaître.
Il doit y avoir des pixels blancs sous chacune de ces zones.
Si ce n&apos;est pas le cas, il est préférable de recommencer le calibrage des couleurs : fermez cette fenêtre, puis rouvrez-la.
Sinon, cliquez sur le bouton « Enregistrer » pour enregistrer le calibrage.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Félicitations, le calibrage des couleurs a été enregistré avec succès.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vous devez cliquer sur le centre de chacune des 3 diodes.
Pour annuler un rond, il suffit de cliquer droit dessus.
Attention : il est important de bien faire cette étape.
Une fois les 3 diodes marquées, cliquez sur le bouton « Enregistrer ».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Félicitations, le calibrage du mouvement a été enregistré avec succès.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Il reste à calibrer le mouvement : choisissez « Calibrage du mouvement » en bas à gauche, puis cliquez sur le bouton « Retour ».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Il reste à calibrer les couleurs : choisissez « Calibrage des couleurs » en bas à gauche, puis cliquez sur le bouton « Retour ».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Le calibrage est terminé : fermez cette fenêtre, puis choisissez « Start » dans le menu de l&apos;icône d&apos;Orvane pour piloter le pointeur.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aucune webcam n&apos;a été trouvée.
Vérifiez qu&apos;elle est bien branchée et qu&apos;aucun autre programme ne l&apos;utilise, puis cliquez sur le bouton « Commencer » pour réessayer.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UIReglages</name>
    <message>
        <source>Orvane — réglages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Suivi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Une part plus petite déplace le pointeur plus loin pour le même geste de la main.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moyenne des dernières positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adaptatif : suit la vitesse de la main</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vif</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jamais</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Webcam</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valeurs du pilote</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Le suivi est en cours : un changement s&apos;appliquera au prochain Start. Les réglages de la webcam s&apos;appliquent tout de suite.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Appliquer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valeurs par défaut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Écran principal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2 x %3 à %4, %5)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (absent)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>La source est une vidéo (%1) : une vidéo n&apos;a pas de réglages de webcam.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>La webcam %1 n&apos;a pas pu être ouverte : ses réglages ne sont pas disponibles.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>La webcam %1 n&apos;offre aucun réglage.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Réglages de la webcam %1 (%2), gardés pour elle seule. Pour des DEL bien distinctes, baissez l&apos;exposition : voir le guide.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>La webcam refuse %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>La webcam refuse %1 = %2 : %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
