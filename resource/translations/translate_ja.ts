<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>© 2026 Halvanest. All rights reserved.</source>
        <translation>© 2026 Halvanest. All rights reserved.</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>アップデートを確認</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>AddMenuPanel</name>
    <message>
        <source>AddItem</source>
        <translation>アイテム追加</translation>
    </message>
    <message>
        <source>Select File</source>
        <translation>ファイルを選択</translation>
    </message>
    <message>
        <source>From Catalog</source>
        <translation>カタログから</translation>
    </message>
    <message>
        <source>Text Item</source>
        <translation>テキストアイテム</translation>
    </message>
    <message>
        <source>From Scan</source>
        <translation>スキャンから</translation>
    </message>
</context>
<context>
    <name>AssetCollectionDialog</name>
    <message>
        <source>Asset</source>
        <translation>アセット</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>図形</translation>
    </message>
    <message>
        <source>Engrave</source>
        <translation>刻印</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>作品</translation>
    </message>
    <message>
        <source>Get more</source>
        <translation>さらに入手</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>インポート</translation>
    </message>
</context>
<context>
    <name>AuthorizeDialog</name>
    <message>
        <source>Authorization</source>
        <translation>認証</translation>
    </message>
    <message>
        <source>Please enter the set passcode.</source>
        <translation>設定したパスコードを入力してください。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>The passcode is different.</source>
        <translation>パスコードが違います。</translation>
    </message>
</context>
<context>
    <name>BlowComboBox</name>
    <message>
        <source>Low</source>
        <translation>弱</translation>
    </message>
    <message>
        <source>High</source>
        <translation>強</translation>
    </message>
</context>
<context>
    <name>BoundedXmlReader</name>
    <message>
        <source>The document expands to more than %1 times its size.</source>
        <translation>このドキュメントは元のサイズの %1 倍を超えて展開されます。</translation>
    </message>
</context>
<context>
    <name>CalibRecord</name>
    <message>
        <source>A correction name takes more than the %1 bytes a calibration file holds for it.</source>
        <translation>補正の名前が、キャリブレーションファイルに保存できる %1 バイトを超えています。</translation>
    </message>
    <message>
        <source>The calibration would take more than the %1 bytes a calibration file may hold.</source>
        <translation>キャリブレーションが、キャリブレーションファイルに保存できる %1 バイトを超えます。</translation>
    </message>
    <message>
        <source>The calibration holds values that a calibration file cannot hold.</source>
        <translation>キャリブレーションに、キャリブレーションファイルに保存できない値が含まれています。</translation>
    </message>
    <message>
        <source>The file could not be written; the calibration saved before is kept.</source>
        <translation>ファイルを書き込めませんでした。以前に保存したキャリブレーションはそのまま残っています。</translation>
    </message>
    <message>
        <source>There was not enough memory to write the calibration.</source>
        <translation>キャリブレーションを書き込むためのメモリが不足しています。</translation>
    </message>
    <message>
        <source>A name cannot hold a null character (U+0000): the calibration file would keep the name only up to it.</source>
        <translation>名前にヌル文字 (U+0000) は使えません。キャリブレーションファイルには名前のその手前までしか保存されません。</translation>
    </message>
    <message>
        <source>A correction name holds a null character (U+0000), which a calibration file cannot hold.</source>
        <translation>補正の名前にキャリブレーションファイルが保存できないヌル文字 (U+0000) が含まれています。</translation>
    </message>
</context>
<context>
    <name>CaptureController</name>
    <message>
        <source>Scanning...</source>
        <translation>スキャン中...</translation>
    </message>
    <message>
        <source>Camera Not Found</source>
        <translation>カメラが見つかりません</translation>
    </message>
    <message>
        <source>Please ensure that the camera is correctly recognized.</source>
        <translation>カメラが正しく認識されているか確認してください。</translation>
    </message>
    <message>
        <source>Camera Error</source>
        <translation>カメラエラー</translation>
    </message>
    <message>
        <source>No response to request.</source>
        <translation>要求に応答がありません。</translation>
    </message>
    <message>
        <source>The image data could not be received.</source>
        <translation>画像データを受信できませんでした。</translation>
    </message>
    <message>
        <source>Data Error</source>
        <translation>データエラー</translation>
    </message>
    <message>
        <source>Capture Failed</source>
        <translation>撮影に失敗しました</translation>
    </message>
    <message>
        <source>Could not detect marker correctly.</source>
        <translation>マーカーを正しく検出できませんでした。</translation>
    </message>
    <message>
        <source>The camera calibration could not be read.</source>
        <translation>カメラのキャリブレーションを読み込めませんでした。</translation>
    </message>
    <message>
        <source>%1 is no camera calibration and could not be moved aside. The camera works without calibration.</source>
        <translation>%1 はカメラのキャリブレーションではなく、別名に移すこともできませんでした。カメラはキャリブレーションなしで動作します。</translation>
    </message>
    <message>
        <source>Its file was kept as %1. The camera works without calibration until it is calibrated again or a calibration is imported.</source>
        <translation>元のファイルは %1 として残しました。キャリブレーションをやり直すか、キャリブレーションを読み込むまで、カメラはキャリブレーションなしで動作します。</translation>
    </message>
    <message>
        <source>The camera calibration file is too large.</source>
        <translation>カメラのキャリブレーションファイルが大きすぎます。</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, where a camera calibration holds at most %3 bytes, and could not be moved aside. The camera works without calibration.</source>
        <translation>%1 は %2 バイトあります。カメラのキャリブレーションは最大 %3 バイトです。別名に移すこともできませんでした。カメラはキャリブレーションなしで動作します。</translation>
    </message>
    <message>
        <source>It holds %1 bytes, where a camera calibration holds at most %2 bytes. Its file was kept as %3. The camera works without calibration until it is calibrated again or a calibration is imported.</source>
        <translation>このファイルは %1 バイトあります。カメラのキャリブレーションは最大 %2 バイトです。元のファイルは %3 として残しました。キャリブレーションをやり直すか、キャリブレーションを読み込むまで、カメラはキャリブレーションなしで動作します。</translation>
    </message>
    <message>
        <source>There is not enough memory to read the camera calibration.</source>
        <translation>カメラのキャリブレーションを読み込むためのメモリが足りません。</translation>
    </message>
    <message>
        <source>Its file %1 was left as it is and is read again at the next start. Until then the camera works without calibration; a calibration saved before then replaces it.</source>
        <translation>ファイル %1 はそのまま残してあり、次回の起動時にもう一度読み込みます。それまでカメラはキャリブレーションなしで動作します。それまでにキャリブレーションを保存すると、このファイルは置き換えられます。</translation>
    </message>
</context>
<context>
    <name>CaptureHeightDialog</name>
    <message>
        <source>Height</source>
        <translation>高さ</translation>
    </message>
    <message>
        <source>Please input the capture surface height</source>
        <translation>撮影面の高さを入力してください</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>高さ:</translation>
    </message>
    <message>
        <source> mm</source>
        <translation> mm</translation>
    </message>
    <message>
        <source>Enter the height from the work area to the capture surface. When opening the bottom plate of the processing machine and capturing the bottom, enter a negative value.</source>
        <translation>加工エリアから撮影面までの高さを入力してください。加工機の底板を開けて底面を撮影するときは、負の値を入力してください。</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ConfirmProcessDialog</name>
    <message>
        <source>ConfirmDialog</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Please do not move away from the machine during processing.</source>
        <translation>加工中は加工機から離れないでください。</translation>
    </message>
    <message>
        <source>Depending on the material and parameters, there is a possibility of flames.</source>
        <translation>素材やパラメータによっては炎が出るおそれがあります。</translation>
    </message>
    <message>
        <source>Perform regular maintenance and ensure that the air blower is functioning properly.</source>
        <translation>定期的にメンテナンスを行い、エアブローが正しく動作していることを確認してください。</translation>
    </message>
    <message>
        <source>Have you finished adjusting the height of the laser head?  (focal length) </source>
        <translation>レーザーヘッドの高さ(焦点距離)の調整は済みましたか？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
</context>
<context>
    <name>ContentMemory</name>
    <message>
        <source>%1 was not opened: what it holds needs about %2 MB of memory, and this computer has %3 MB available. Close other programs and try again, or open it on a computer with more memory.</source>
        <translation>%1 を開けませんでした。内容を読み込むには約 %2 MB のメモリが必要ですが、このコンピューターで使用できるのは %3 MB です。他のプログラムを閉じてからやり直すか、メモリの多いコンピューターで開いてください。</translation>
    </message>
    <message>
        <source>%1 was not opened: the elements it reuses (&quot;use&quot;) expand to more than %L2 elements, more than the program draws of one file.</source>
        <translation>%1 を開けませんでした。再利用している要素(「use」)が %L2 個を超える要素に展開され、1 つのファイルから描画できる量を超えています。</translation>
    </message>
    <message>
        <source>%1 was not opened: the entities and default attributes its document type declares make it expand to more than %2 times its size.</source>
        <translation>%1 を開けませんでした。文書型宣言のエンティティと既定の属性によって、元のサイズの %2 倍を超えて展開されます。</translation>
    </message>
</context>
<context>
    <name>CreateGridItemDialog</name>
    <message>
        <source>Create Grid Item</source>
        <translation>グリッドアイテムの作成</translation>
    </message>
    <message>
        <source>Do not engrave this grid on highly inflammable material.
Exercise caution when cutting materials on top of the surface on which this grid is engraved.</source>
        <translation>このグリッドを燃えやすい素材に刻印しないでください。
このグリッドを刻印した面の上で素材を切断するときは十分に注意してください。</translation>
    </message>
    <message>
        <source>width :</source>
        <translation>幅 :</translation>
    </message>
    <message>
        <source>height :</source>
        <translation>高さ :</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>作成</translation>
    </message>
    <message>
        <source>A grid of this size would have more than %L1 lines at a spacing of %L2 mm with %3 subdivisions. Make it smaller, or the grid spacing larger in the preferences.</source>
        <translation>このサイズのグリッドは、間隔 %L2 mm、分割数 %3 では線が %L1 本を超えます。サイズを小さくするか、ユーザー設定でグリッドの間隔を大きくしてください。</translation>
    </message>
</context>
<context>
    <name>CreateParameterItemsDialog</name>
    <message>
        <source>Create Parameter Items</source>
        <translation>パラメータアイテムの作成</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>アイテム</translation>
    </message>
    <message>
        <source>Size: </source>
        <translation>サイズ: </translation>
    </message>
    <message>
        <source> mm</source>
        <translation> mm</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>加工: </translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>縦</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>種類:</translation>
    </message>
    <message>
        <source>Min:</source>
        <translation>最小:</translation>
    </message>
    <message>
        <source>Max:</source>
        <translation>最大:</translation>
    </message>
    <message>
        <source>Step:</source>
        <translation>刻み:</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>横</translation>
    </message>
    <message>
        <source>Other Parameter</source>
        <translation>その他のパラメータ</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>速度:</translation>
    </message>
    <message>
        <source>Times:</source>
        <translation>回数:</translation>
    </message>
    <message>
        <source>Power:</source>
        <translation>出力:</translation>
    </message>
    <message>
        <source>Hatch:</source>
        <translation>ハッチング:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>サイズ:</translation>
    </message>
    <message>
        <source>Items:</source>
        <translation>アイテム:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>作成</translation>
    </message>
    <message>
        <source>Stroke</source>
        <translation>線</translation>
    </message>
    <message>
        <source>Fill</source>
        <translation>塗りつぶし</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>出力</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Times</source>
        <translation>回数</translation>
    </message>
    <message>
        <source>Hatch</source>
        <translation>ハッチング</translation>
    </message>
    <message>
        <source>A test grid larger than the work area has at most %1 squares: the step was raised to fit, keeping the minimum and the maximum.</source>
        <translation>加工エリアより大きいテストグリッドは最大 %1 マスです。収まるように刻みを大きくしました。最小値と最大値は残しています。</translation>
    </message>
</context>
<context>
    <name>CropPointsSettingWidget</name>
    <message>
        <source>Form</source>
        <translation>フォーム</translation>
    </message>
    <message>
        <source>Correction Data List</source>
        <translation>補正データ一覧</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Correction data to use</source>
        <translation>使用する補正データ</translation>
    </message>
    <message>
        <source>1. Set the name of the correction parameter.</source>
        <translation>1. 補正パラメータの名前を設定します。</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名前:</translation>
    </message>
    <message>
        <source>2. Place the material and focus using autofocus.</source>
        <translation>2. 素材を置き、オートフォーカスで焦点を合わせます。</translation>
    </message>
    <message>
        <source>3.Measure the height difference between the marker and the work surface.</source>
        <translation>3. マーカーと加工面の高さの差を測ります。</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>高さ:</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>4. Press the button below to engrave the data created.</source>
        <translation>4. 下のボタンを押して、作成したデータを刻印します。</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>作成</translation>
    </message>
    <message>
        <source>5. Open the door completely.</source>
        <translation>5. 扉を完全に開けます。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>6. Align the red marks with the engraved marks at the four corners.</source>
        <translation>6. 四隅の赤い印を刻印した印に合わせます。</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>撮影</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Marker detection failed. Please capture again.</source>
        <translation>マーカーを検出できませんでした。もう一度撮影してください。</translation>
    </message>
    <message>
        <source>Saved successfully.</source>
        <translation>保存しました。</translation>
    </message>
    <message>
        <source>Saving failed.</source>
        <translation>保存できませんでした。</translation>
    </message>
    <message>
        <source>Camera Not Found</source>
        <translation>カメラが見つかりません</translation>
    </message>
    <message>
        <source>Please ensure that the camera is correctly recognized.</source>
        <translation>カメラが正しく認識されているか確認してください。</translation>
    </message>
    <message>
        <source>The correction in use could not be changed.</source>
        <translation>使用する補正を変更できませんでした。</translation>
    </message>
    <message>
        <source>The correction could not be renamed.</source>
        <translation>補正の名前を変更できませんでした。</translation>
    </message>
    <message>
        <source>A calibration holds at most %1 corrections. Delete one to add another.</source>
        <translation>キャリブレーションに保存できる補正は %1 個までです。追加するには、いずれかを削除してください。</translation>
    </message>
    <message>
        <source>The calibration file has no room for another correction. Delete one to add another.</source>
        <translation>キャリブレーションファイルに補正を追加する余地がありません。追加するには、いずれかを削除してください。</translation>
    </message>
    <message>
        <source>The correction could not be deleted.</source>
        <translation>補正を削除できませんでした。</translation>
    </message>
</context>
<context>
    <name>DrawerWarningDialog</name>
    <message>
        <source>Caution</source>
        <translation>注意</translation>
    </message>
    <message>
        <source>The bottom cover has been removed.</source>
        <translation>底面カバーが外されています。</translation>
    </message>
    <message>
        <source>The Nibbet Laser is now converted from a Class 1 laser to a Class 4 laser (the highest laser rating). Please follow these rules and guidelines while processing as a Class 4.</source>
        <translation>Nibbet Laser はクラス1からクラス4(最も危険度の高い区分)のレーザー機器になりました。クラス4として加工する間は、次の規則と指針を守ってください。</translation>
    </message>
    <message>
        <source>ALWAYS wear your safety glasses. Do not look at the laser, and do not remove glasses until the laser stops completely.
All people should wear safety glasses as long as they are in the same room with the Nibbet Laser.
Do not insert your hands, other body parts, or any other materials under the Nibbet laser or into the processing area.
Do not look at the laser from the underneath the Nibbet Laser.
Make sure to keep a 2 ft. radius away from the Nibbet Laser.
Keep a fire extinguisher or other fire safety equipment ready in case of flame or fire.
Make sure that unit is stable and leveled.
If you want to stop processing, use the software or the stop button on the unit. Aside from that, do not touch the Nibbet Laser while the laser head moves.</source>
        <translation>必ず保護メガネを着用してください。レーザーを見ないでください。レーザーが完全に止まるまで保護メガネを外さないでください。
Nibbet Laser と同じ部屋にいる人は全員、保護メガネを着用してください。
Nibbet Laser の下や加工エリアに、手や体の一部、その他の物を入れないでください。
Nibbet Laser の下からレーザーを見ないでください。
Nibbet Laser から半径60 cm以上離れてください。
炎や火災に備えて、消火器などの消火設備を用意してください。
本体が安定して水平に置かれていることを確認してください。
加工を止めるときは、ソフトウェアか本体の停止ボタンを使ってください。それ以外では、レーザーヘッドが動いている間は Nibbet Laser に触れないでください。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DunmoreDialog</name>
    <message>
        <source>Dunmore</source>
        <translation>Dunmore</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Rotating Engrave</source>
        <translation>回転刻印</translation>
    </message>
    <message>
        <source>Enable Rotate engrave</source>
        <translation>回転刻印を有効にする</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>書き込み</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>読み込み</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>DxfParser</name>
    <message>
        <source>The drawing asks for more than can be imported; only part of it was imported.</source>
        <translation>図面が大きすぎてすべてはインポートできないため、一部だけをインポートしました。</translation>
    </message>
</context>
<context>
    <name>FilePaths</name>
    <message>
        <source>System Error</source>
        <translation>システムエラー</translation>
    </message>
    <message>
        <source>Failed to create data folder. Some data may not be saved.
&apos;%1</source>
        <translation>データフォルダを作成できませんでした。一部のデータが保存されない可能性があります。
&apos;%1</translation>
    </message>
</context>
<context>
    <name>GraphicsScene</name>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>貼り付け</translation>
    </message>
    <message>
        <source>Paste in Place</source>
        <translation>同じ位置に貼り付け</translation>
    </message>
    <message>
        <source>Alignment</source>
        <translation>整列</translation>
    </message>
    <message>
        <source>Horizontal Align Left</source>
        <translation>左揃え</translation>
    </message>
    <message>
        <source>Horizontal Align Center</source>
        <translation>左右中央揃え</translation>
    </message>
    <message>
        <source>Horizontal Align Right</source>
        <translation>右揃え</translation>
    </message>
    <message>
        <source>Vertical Align Top</source>
        <translation>上揃え</translation>
    </message>
    <message>
        <source>Vertical Align Center</source>
        <translation>上下中央揃え</translation>
    </message>
    <message>
        <source>Vertical Align Bottom</source>
        <translation>下揃え</translation>
    </message>
    <message>
        <source>Distribute Horizontal Spacing</source>
        <translation>左右の間隔を均等にする</translation>
    </message>
    <message>
        <source>Distribute Vertical Spacing</source>
        <translation>上下の間隔を均等にする</translation>
    </message>
    <message>
        <source>Alignment to selection</source>
        <translation>選択範囲に揃える</translation>
    </message>
    <message>
        <source>Alignment to canvas</source>
        <translation>キャンバスに揃える</translation>
    </message>
    <message>
        <source>Transform</source>
        <translation>変形</translation>
    </message>
    <message>
        <source>rotate 180°</source>
        <translation>180°回転</translation>
    </message>
    <message>
        <source>rotate 90° Clockwise</source>
        <translation>時計回りに90°回転</translation>
    </message>
    <message>
        <source>rotate 90° Counter Clockwise</source>
        <translation>反時計回りに90°回転</translation>
    </message>
    <message>
        <source>Flip Horizontal</source>
        <translation>左右反転</translation>
    </message>
    <message>
        <source>Flip Vertical</source>
        <translation>上下反転</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>グループ化</translation>
    </message>
    <message>
        <source>Ungroup</source>
        <translation>グループ解除</translation>
    </message>
    <message>
        <source>Send to Back</source>
        <translation>最背面へ</translation>
    </message>
    <message>
        <source>Group item</source>
        <translation>グループアイテム</translation>
    </message>
    <message>
        <source>The items cannot be pasted.</source>
        <translation>アイテムを貼り付けられません。</translation>
    </message>
    <message>
        <source>The texts of one project may have at most %L1 characters that draw something (blanks and line breaks aside) and %L2 characters in all. With the pasted items the project would have %L3 and %L4.</source>
        <translation>1 つのプロジェクトのテキストは、描画される文字（空白と改行を除く）が %L1 文字まで、全体で %L2 文字までです。貼り付けるアイテムを加えると、プロジェクトは %L3 文字と %L4 文字になります。</translation>
    </message>
    <message>
        <source>The items cannot be grouped.</source>
        <translation>アイテムをグループ化できません。</translation>
    </message>
    <message>
        <source>Groups may be nested at most %L1 levels deep, and grouping these items would nest them deeper. Ungroup some of them first.</source>
        <translation>グループの入れ子は %L1 階層までです。これらのアイテムをグループ化すると、それより深くなります。先にいくつかのグループを解除してください。</translation>
    </message>
</context>
<context>
    <name>GridUndistortSettingWidget</name>
    <message>
        <source>Form</source>
        <translation>フォーム</translation>
    </message>
    <message>
        <source>1. Place the material and focus using autofocus.</source>
        <translation>1. 素材を置き、オートフォーカスで焦点を合わせます。</translation>
    </message>
    <message>
        <source>2. Press the button below to engrave the data that is created.</source>
        <translation>2. 下のボタンを押して、作成したデータを刻印します。</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>作成</translation>
    </message>
    <message>
        <source>3. Open the door completely and capture.</source>
        <translation>3. 扉を完全に開けて撮影します。</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>撮影</translation>
    </message>
    <message>
        <source>4. Align the red mark with the engraving marks at the four corners.</source>
        <translation>4. 四隅の赤い印を刻印した印に合わせます。</translation>
    </message>
    <message>
        <source>5. Ensure that the red mark overlaps with the center of the grid points.
While the detection of the center point is done automatically, please adjust manually if there is any misalignment.</source>
        <translation>5. 赤い印がグリッド点の中心に重なっていることを確認します。
中心点は自動で検出されますが、ずれている場合は手動で調整してください。</translation>
    </message>
    <message>
        <source>P1:</source>
        <translation>P1:</translation>
    </message>
    <message>
        <source>P2:</source>
        <translation>P2:</translation>
    </message>
    <message>
        <source>Find Points</source>
        <translation>点を検出</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>カラー</translation>
    </message>
    <message>
        <source>Heatmap</source>
        <translation>ヒートマップ</translation>
    </message>
    <message>
        <source>Magnitude</source>
        <translation>大きさ</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>向き</translation>
    </message>
    <message>
        <source>6. Check the results and save them.</source>
        <translation>6. 結果を確認して保存します。</translation>
    </message>
    <message>
        <source>Correct</source>
        <translation>補正</translation>
    </message>
    <message>
        <source>Show Grid</source>
        <translation>グリッドを表示</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Saved successfully.</source>
        <translation>保存しました。</translation>
    </message>
    <message>
        <source>Saving failed.</source>
        <translation>保存できませんでした。</translation>
    </message>
    <message>
        <source>Camera Not Found</source>
        <translation>カメラが見つかりません</translation>
    </message>
    <message>
        <source>Please ensure that the camera is correctly recognized.</source>
        <translation>カメラが正しく認識されているか確認してください。</translation>
    </message>
</context>
<context>
    <name>ImageEditDialog</name>
    <message>
        <source>ImageEditor</source>
        <translation>画像編集</translation>
    </message>
    <message>
        <source>Image Edit</source>
        <translation>画像編集</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>切り抜き</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>回転</translation>
    </message>
    <message>
        <source>Level Correction</source>
        <translation>レベル補正</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>コントラスト</translation>
    </message>
    <message>
        <source>Input White</source>
        <translation>入力白</translation>
    </message>
    <message>
        <source>Input Black</source>
        <translation>入力黒</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>ガンマ</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>リセット</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>画像の種類</translation>
    </message>
    <message>
        <source>grayscale</source>
        <translation>グレースケール</translation>
    </message>
    <message>
        <source>fill</source>
        <translation>塗りつぶし</translation>
    </message>
    <message>
        <source>contour</source>
        <translation>輪郭</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>インポート</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
</context>
<context>
    <name>ImportController</name>
    <message>
        <source>Open Image Files</source>
        <translation>画像ファイルを開く</translation>
    </message>
    <message>
        <source>The file could not be imported.</source>
        <translation>ファイルをインポートできませんでした。</translation>
    </message>
    <message>
        <source>Nothing was traced, so no item was made.</source>
        <translation>トレースされた輪郭がないため、アイテムは作成されませんでした。</translation>
    </message>
    <message>
        <source>Nothing in it could be read as a drawing: the file is damaged, is no drawing, or draws nothing.</source>
        <translation>図面として読み取れるものがありません。ファイルが壊れているか、図面ではないか、何も描かれていません。</translation>
    </message>
</context>
<context>
    <name>KpzImporter</name>
    <message>
        <source>The file is no KPZ project: %1 at byte %2.</source>
        <translation>KPZ プロジェクトではありません: %2 バイト目で %1。</translation>
    </message>
    <message>
        <source>The file is no KPZ project: it holds no JSON object.</source>
        <translation>KPZ プロジェクトではありません: JSON オブジェクトを含んでいません。</translation>
    </message>
    <message>
        <source>The file lists no canvas objects.</source>
        <translation>ファイルにキャンバスオブジェクトがありません。</translation>
    </message>
    <message>
        <source>Canvas object %1: pass %2 was left out: its paths were converted too often already.</source>
        <translation>キャンバスオブジェクト %1: パス %2 を除外しました。パスの変換回数が多すぎます。</translation>
    </message>
    <message>
        <source>Canvas object %1 was left out: no pass names a colour of its paths.</source>
        <translation>キャンバスオブジェクト %1 を除外しました。パスの色を指定したパスがありません。</translation>
    </message>
    <message>
        <source>Canvas object %1 was left out. %2</source>
        <translation>キャンバスオブジェクト %1 を除外しました。%2</translation>
    </message>
    <message>
        <source>Canvas object %1 was left out: it has no pass.</source>
        <translation>キャンバスオブジェクト %1 を除外しました。パスがありません。</translation>
    </message>
    <message>
        <source>Canvas object %1 was left out: it has no resolution (dpi).</source>
        <translation>キャンバスオブジェクト %1 を除外しました。解像度(dpi)がありません。</translation>
    </message>
    <message>
        <source>Canvas object %1 was scaled evenly: it lacks a width or a height.</source>
        <translation>キャンバスオブジェクト %1 は幅か高さがないため、縦横比を保って拡大縮小しました。</translation>
    </message>
    <message>
        <source>Canvas object %1 keeps its own size: it has no width and no height.</source>
        <translation>キャンバスオブジェクト %1 は幅も高さもないため、元のサイズのままです。</translation>
    </message>
    <message>
        <source>Canvas object %1 was left out: its artwork has no size.</source>
        <translation>キャンバスオブジェクト %1 を除外しました。図柄にサイズがありません。</translation>
    </message>
    <message>
        <source>Canvas object %1 was left out: its position, size or angle is out of range.</source>
        <translation>キャンバスオブジェクト %1 を除外しました。位置、サイズまたは角度が範囲外です。</translation>
    </message>
    <message>
        <source>Canvas object %1 was left out: the artwork before it already reaches the import limits.</source>
        <translation>キャンバスオブジェクト %1 を除外しました。それより前の図柄ですでにインポートの上限に達しています。</translation>
    </message>
    <message>
        <source>Canvas object %1 was left out: the file makes more than %2 items, the most one file may have.</source>
        <translation>キャンバスオブジェクト %1 を除外しました。このファイルのアイテムは、1 つのファイルで扱える上限の %2 個を超えています。</translation>
    </message>
    <message>
        <source>Canvas object %1: pass %2 was left out: the artwork before it already reaches the import limits.</source>
        <translation>キャンバスオブジェクト %1: パス %2 を除外しました。それより前の図柄ですでにインポートの上限に達しています。</translation>
    </message>
    <message>
        <source>Canvas object %1: %2</source>
        <translation>キャンバスオブジェクト %1: %2</translation>
    </message>
    <message>
        <source>The file is too large to open: %1 MB, where a KPZ project may have at most %2 MB.</source>
        <translation>ファイルが大きすぎるため開けません: %1 MB です。KPZ プロジェクトは最大 %2 MB までです。</translation>
    </message>
    <message>
        <source>The file is too large to open: %1 bytes, where a KPZ project may have at most %2 bytes.</source>
        <translation>ファイルが大きすぎるため開けません: %1 バイトです。KPZ プロジェクトは最大 %2 バイトまでです。</translation>
    </message>
</context>
<context>
    <name>KwmImporter</name>
    <message>
        <source>Please do test processing</source>
        <translation>テスト加工を行ってください</translation>
    </message>
    <message>
        <source>This KWM project includes raster images. Raster images are now processed differently, so the result may differ from before; we recommend testing beforehand.</source>
        <translation>この KWM プロジェクトにはラスター画像が含まれています。ラスター画像の加工方法が変わったため、これまでと加工結果が異なる場合があります。事前にテスト加工することをお勧めします。</translation>
    </message>
    <message>
        <source>Please check the Fill pitch parameter</source>
        <translation>塗りつぶしのピッチを確認してください</translation>
    </message>
    <message>
        <source>This KWM project includes fill data. The hatching parameter will be set to H0.5.</source>
        <translation>この KWM プロジェクトには塗りつぶしデータが含まれています。ハッチングのパラメータは H0.5 に設定されます。</translation>
    </message>
    <message>
        <source>The file is no KWM project: %1 at byte %2.</source>
        <translation>KWM プロジェクトではありません: %2 バイト目で %1。</translation>
    </message>
    <message>
        <source>The file is no KWM project: it holds no JSON object.</source>
        <translation>KWM プロジェクトではありません: JSON オブジェクトを含んでいません。</translation>
    </message>
    <message>
        <source>The file lists no images.</source>
        <translation>ファイルに画像がありません。</translation>
    </message>
    <message>
        <source>Image %1 (%2) was left out: no laser setting names a colour of its artwork.</source>
        <translation>画像 %1 (%2) を除外しました。図柄の色を指定したレーザー設定がありません。</translation>
    </message>
    <message>
        <source>Image %1 (%2) was left out. %3</source>
        <translation>画像 %1 (%2) を除外しました。%3</translation>
    </message>
    <message>
        <source>Image %1 (%2) was left out: it has no laser setting.</source>
        <translation>画像 %1 (%2) を除外しました。レーザー設定がありません。</translation>
    </message>
    <message>
        <source>Image %1 was scaled evenly: its box lacks a width or a height.</source>
        <translation>画像 %1 は枠に幅か高さがないため、縦横比を保って拡大縮小しました。</translation>
    </message>
    <message>
        <source>Image %1 keeps its own size: its box has no width and no height.</source>
        <translation>画像 %1 は枠に幅も高さもないため、元のサイズのままです。</translation>
    </message>
    <message>
        <source>Image %1 was left out: its artwork has no size.</source>
        <translation>画像 %1 を除外しました。図柄にサイズがありません。</translation>
    </message>
    <message>
        <source>Image %1 was left out: its position, size or rotation is out of range.</source>
        <translation>画像 %1 を除外しました。位置、サイズまたは回転が範囲外です。</translation>
    </message>
    <message>
        <source>Image %1 (%2) was left out: the file makes more than %3 items, the most one file may have.</source>
        <translation>画像 %1 (%2) を除外しました。このファイルのアイテムは、1 つのファイルで扱える上限の %3 個を超えています。</translation>
    </message>
    <message>
        <source>Image %1 (%2) was left out: the file holds more than %3 paths, the most one file may have.</source>
        <translation>画像 %1 (%2) を除外しました。このファイルのパスは、1 つのファイルで扱える上限の %3 本を超えています。</translation>
    </message>
    <message>
        <source>Image %1 (%2) was left out: the artwork before it already reaches the import limits.</source>
        <translation>画像 %1 (%2) を除外しました。それより前の図柄ですでにインポートの上限に達しています。</translation>
    </message>
    <message>
        <source>Image %1 (%2): %3</source>
        <translation>画像 %1 (%2): %3</translation>
    </message>
    <message>
        <source>The file is too large to open: %1 MB, where a KWM project may have at most %2 MB.</source>
        <translation>ファイルが大きすぎるため開けません: %1 MB です。KWM プロジェクトは最大 %2 MB までです。</translation>
    </message>
    <message>
        <source>The file is too large to open: %1 bytes, where a KWM project may have at most %2 bytes.</source>
        <translation>ファイルが大きすぎるため開けません: %1 バイトです。KWM プロジェクトは最大 %2 バイトまでです。</translation>
    </message>
</context>
<context>
    <name>LaserHeadPositionPalette</name>
    <message>
        <source>Form</source>
        <translation>フォーム</translation>
    </message>
    <message>
        <source>X :</source>
        <translation>X :</translation>
    </message>
    <message>
        <source>Y :</source>
        <translation>Y :</translation>
    </message>
    <message>
        <source> mm</source>
        <translation> mm</translation>
    </message>
    <message>
        <source>Set UserOrigin</source>
        <translation>ユーザー原点を設定</translation>
    </message>
    <message>
        <source>Reset UserOrigin</source>
        <translation>ユーザー原点を解除</translation>
    </message>
</context>
<context>
    <name>LoadingDialog</name>
    <message>
        <source>Processing</source>
        <translation>処理中</translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation>処理中...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>MachineDialogSupport</name>
    <message>
        <source>Do you want to update the firmware?</source>
        <translation>ファームウェアをアップデートしますか？</translation>
    </message>
    <message>
        <source>This may take a few minutes.
Do not turn off the machine.</source>
        <translation>数分かかる場合があります。
加工機の電源を切らないでください。</translation>
    </message>
    <message>
        <source>Firmware update was successful.</source>
        <translation>ファームウェアのアップデートに成功しました。</translation>
    </message>
    <message>
        <source>Please restart the processing machine and reconnect the USB cable.</source>
        <translation>加工機を再起動し、USB ケーブルを接続し直してください。</translation>
    </message>
    <message>
        <source>Firmware update failed.</source>
        <translation>ファームウェアのアップデートに失敗しました。</translation>
    </message>
    <message>
        <source>Check the connection to the processing machine and the power switch and try again.</source>
        <translation>加工機との接続と電源スイッチを確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The setting is completed.</source>
        <translation>設定が完了しました。</translation>
    </message>
    <message>
        <source>Setting failed. Please try again.</source>
        <translation>設定に失敗しました。もう一度お試しください。</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>being calculated</source>
        <translation>計算中</translation>
    </message>
    <message>
        <source>Error.</source>
        <translation>エラー。</translation>
    </message>
    <message>
        <source>The maintenance tool could not be started.</source>
        <translation>メンテナンスツールを起動できませんでした。</translation>
    </message>
    <message>
        <source>Process files exist only for the Dunmore and the Orrin models. Please select one of them in user settings.</source>
        <translation>加工ファイルは Dunmore と Orrin の機種にだけあります。ユーザー設定でどちらかを選んでください。</translation>
    </message>
    <message>
        <source>Processing data is out of processing range</source>
        <translation>加工データが加工範囲の外にあります</translation>
    </message>
    <message>
        <source>Please correct the position of the data.</source>
        <translation>データの位置を修正してください。</translation>
    </message>
    <message>
        <source>It may exceed the processing range</source>
        <translation>加工範囲を超えるおそれがあります</translation>
    </message>
    <message>
        <source>Keep the object away from the boundaries of the machining area.</source>
        <translation>オブジェクトを加工エリアの境界から離してください。</translation>
    </message>
    <message>
        <source>There are currently %1 items</source>
        <translation>現在 %1 個のアイテムがあります</translation>
    </message>
    <message>
        <source>The maximum number of items that can be processed at one time is %1. Please set some items to disabled and divide them for processing.</source>
        <translation>一度に加工できるアイテムは最大 %1 個です。いくつかのアイテムを無効にして、分けて加工してください。</translation>
    </message>
    <message>
        <source>No machine is connected</source>
        <translation>加工機が接続されていません</translation>
    </message>
    <message>
        <source>Please connect the machine and try again.</source>
        <translation>加工機を接続して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The process file cannot be sent</source>
        <translation>加工ファイルを送信できません</translation>
    </message>
    <message>
        <source>Process files can be sent only to the Dunmore and the Orrin models. The connected machine takes its jobs through START.</source>
        <translation>加工ファイルを送信できるのは Dunmore と Orrin の機種だけです。接続中の加工機は「開始」で加工します。</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>File name (within 8 characters)</source>
        <translation>ファイル名(8文字以内)</translation>
    </message>
    <message>
        <source>A job is running</source>
        <translation>加工を実行中です</translation>
    </message>
    <message>
        <source>The process file cannot be exported while a job is being sent to the machine. Please export it after the job has finished.</source>
        <translation>加工機へ送信している間は加工ファイルをエクスポートできません。加工が終わってからエクスポートしてください。</translation>
    </message>
    <message>
        <source>The process file cannot be exported</source>
        <translation>加工ファイルをエクスポートできません</translation>
    </message>
    <message>
        <source>Export Process File (within 8 characters)</source>
        <translation>加工ファイルのエクスポート(8文字以内)</translation>
    </message>
    <message>
        <source>The process file could not be written</source>
        <translation>加工ファイルを書き込めませんでした</translation>
    </message>
    <message>
        <source>Please check that the folder exists, that you may write to it and that the disk is not full.</source>
        <translation>フォルダがあること、書き込みの権限があること、ディスクに空きがあることを確認してください。</translation>
    </message>
    <message>
        <source>Processing has not started</source>
        <translation>加工を開始できませんでした</translation>
    </message>
    <message>
        <source>The machine connected (%1) does not match the machine chosen in the preferences (%2). Please select the correct machine in user settings.</source>
        <translation>接続中の加工機(%1)がユーザー設定で選んだ加工機(%2)と一致しません。ユーザー設定で正しい加工機を選んでください。</translation>
    </message>
    <message>
        <source>Processing has stopped</source>
        <translation>加工が停止しました</translation>
    </message>
    <message>
        <source>Safety warning</source>
        <translation>安全警告</translation>
    </message>
    <message>
        <source>Water cooling machine is not working.</source>
        <translation>水冷装置が動作していません。</translation>
    </message>
    <message>
        <source>Safety device is working.</source>
        <translation>安全装置が作動しています。</translation>
    </message>
    <message>
        <source>Communication error was detected</source>
        <translation>通信エラーを検出しました</translation>
    </message>
    <message>
        <source>An error occurred in communication with the firmware. Please perform &apos;Go to Origin&apos; and reconnect the USB cable to the machine.</source>
        <translation>ファームウェアとの通信でエラーが発生しました。「原点に戻る」を実行し、加工機の USB ケーブルを接続し直してください。</translation>
    </message>
    <message>
        <source>The machine connected does not match the one located in your settings.</source>
        <translation>接続中の加工機がユーザー設定の加工機と一致しません。</translation>
    </message>
    <message>
        <source>Please select the correct machine in user settings.</source>
        <translation>ユーザー設定で正しい加工機を選んでください。</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>接続中</translation>
    </message>
    <message>
        <source>No Connection</source>
        <translation>未接続</translation>
    </message>
    <message>
        <source>chiller is off</source>
        <translation>冷却装置が停止しています</translation>
    </message>
    <message>
        <source>water temperature warning</source>
        <translation>水温警告</translation>
    </message>
    <message>
        <source>foot switch error</source>
        <translation>フットスイッチのエラー</translation>
    </message>
    <message>
        <source>door is open</source>
        <translation>扉が開いています</translation>
    </message>
    <message>
        <source>drawer is open</source>
        <translation>引き出しが開いています</translation>
    </message>
    <message>
        <source>limit switch error</source>
        <translation>リミットスイッチのエラー</translation>
    </message>
    <message>
        <source>buffer overflow</source>
        <translation>バッファあふれ</translation>
    </message>
    <message>
        <source>transmission error</source>
        <translation>送信エラー</translation>
    </message>
    <message>
        <source>power off</source>
        <translation>電源オフ</translation>
    </message>
    <message>
        <source>machine does not respond</source>
        <translation>加工機が応答しません</translation>
    </message>
    <message>
        <source>Authorization Required</source>
        <translation>認証が必要です</translation>
    </message>
    <message>
        <source>OrrinE...</source>
        <translation>OrrinE...</translation>
    </message>
    <message>
        <source>OrrinF...</source>
        <translation>OrrinF...</translation>
    </message>
    <message>
        <source>OrrinB...</source>
        <translation>OrrinB...</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>アップデートが必要です</translation>
    </message>
    <message>
        <source>Software update required.</source>
        <translation>ソフトウェアのアップデートが必要です。</translation>
    </message>
    <message>
        <source>Set user origin mode</source>
        <translation>ユーザー原点モードの設定</translation>
    </message>
    <message>
        <source>Set user origin to X:%1 Y:%2</source>
        <translation>ユーザー原点を X:%1 Y:%2 に設定します</translation>
    </message>
    <message>
        <source>The position set here is the upper left origin on the canvas.</source>
        <translation>ここで設定した位置がキャンバスの左上の原点になります。</translation>
    </message>
    <message>
        <source>This mode is canceled when communication with the processing machine is disconnected.</source>
        <translation>このモードは加工機との通信が切れると解除されます。</translation>
    </message>
    <message>
        <source>In case of shaft misalignment, cancel this mode and return to the origin.</source>
        <translation>軸がずれた場合は、このモードを解除して原点に戻してください。</translation>
    </message>
    <message>
        <source>When you press OK, the laser head moves to the machine origin once.</source>
        <translation>OK を押すと、レーザーヘッドが一度加工機の原点に移動します。</translation>
    </message>
    <message>
        <source>*Origin</source>
        <translation>*原点</translation>
    </message>
    <message>
        <source>Return to user origin</source>
        <translation>ユーザー原点に戻る</translation>
    </message>
    <message>
        <source>Reset user origin</source>
        <translation>ユーザー原点を解除</translation>
    </message>
    <message>
        <source>Origin</source>
        <translation>原点</translation>
    </message>
    <message>
        <source>Return to origin</source>
        <translation>原点に戻る</translation>
    </message>
    <message>
        <source>Firmware update required.</source>
        <translation>ファームウェアのアップデートが必要です。</translation>
    </message>
    <message>
        <source>DesktopApp</source>
        <translation>Halvanest Creator</translation>
    </message>
    <message>
        <source>New Project</source>
        <translation>新規プロジェクト</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>Open Project...</source>
        <translation>プロジェクトを開く...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Save Project</source>
        <translation>プロジェクトを保存</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Save Project As...</source>
        <translation>名前を付けてプロジェクトを保存...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>Select File...</source>
        <translation>ファイルを選択...</translation>
    </message>
    <message>
        <source>From Catalog...</source>
        <translation>カタログから...</translation>
    </message>
    <message>
        <source>Text Item...</source>
        <translation>テキストアイテム...</translation>
    </message>
    <message>
        <source>From Scan...</source>
        <translation>スキャンから...</translation>
    </message>
    <message>
        <source>Send Process File...</source>
        <translation>加工ファイルを送信...</translation>
    </message>
    <message>
        <source>Export Process File...</source>
        <translation>加工ファイルをエクスポート...</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Ctrl+Z</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>やり直す</translation>
    </message>
    <message>
        <source>Ctrl+Y</source>
        <translation>Ctrl+Y</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>貼り付け</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Ctrl+V</translation>
    </message>
    <message>
        <source>Paste in Place</source>
        <translation>同じ位置に貼り付け</translation>
    </message>
    <message>
        <source>Ctrl+Shift+V</source>
        <translation>Ctrl+Shift+V</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>グループ化</translation>
    </message>
    <message>
        <source>Ctrl+G</source>
        <translation>Ctrl+G</translation>
    </message>
    <message>
        <source>Ungroup</source>
        <translation>グループ解除</translation>
    </message>
    <message>
        <source>Ctrl+Shift+G</source>
        <translation>Ctrl+Shift+G</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>すべて選択</translation>
    </message>
    <message>
        <source>Ctrl+A</source>
        <translation>Ctrl+A</translation>
    </message>
    <message>
        <source>Deselect</source>
        <translation>選択を解除</translation>
    </message>
    <message>
        <source>Ctrl+Shift+A</source>
        <translation>Ctrl+Shift+A</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Go to origin</source>
        <translation>原点に戻る</translation>
    </message>
    <message>
        <source>Create Grid Item...</source>
        <translation>グリッドアイテムの作成...</translation>
    </message>
    <message>
        <source>UserDictionary Manager</source>
        <translation>ユーザー辞書の管理</translation>
    </message>
    <message>
        <source>Create Parameter Items...</source>
        <translation>パラメータアイテムの作成...</translation>
    </message>
    <message>
        <source>User Setting...</source>
        <translation>ユーザー設定...</translation>
    </message>
    <message>
        <source>Ctrl+,</source>
        <translation>Ctrl+,</translation>
    </message>
    <message>
        <source>NibbetLaser...</source>
        <translation>NibbetLaser...</translation>
    </message>
    <message>
        <source>Dunmore...</source>
        <translation>Dunmore...</translation>
    </message>
    <message>
        <source>Camera Setting...</source>
        <translation>カメラ設定...</translation>
    </message>
    <message>
        <source>About Halvanest Creator</source>
        <translation>Halvanest Creator について</translation>
    </message>
    <message>
        <source>Open Software Manual</source>
        <translation>ソフトウェアマニュアルを開く</translation>
    </message>
    <message>
        <source>MachineState</source>
        <translation>加工機の状態</translation>
    </message>
    <message>
        <source>Estimate Time</source>
        <translation>推定加工時間</translation>
    </message>
    <message>
        <source>00:00</source>
        <translation>00:00</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Check Position</source>
        <translation>位置を確認</translation>
    </message>
    <message>
        <source>Area</source>
        <translation>範囲</translation>
    </message>
    <message>
        <source>Check Area</source>
        <translation>範囲を確認</translation>
    </message>
    <message>
        <source>START</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Process Start</source>
        <translation>加工開始</translation>
    </message>
    <message>
        <source>Ctrl+Return</source>
        <translation>Ctrl+Return</translation>
    </message>
    <message>
        <source>SEND</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Send Data</source>
        <translation>データを送信</translation>
    </message>
    <message>
        <source>Selection Tool</source>
        <translation>選択ツール</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>Pan Tool</source>
        <translation>パンツール</translation>
    </message>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>Zoom Tool</source>
        <translation>ズームツール</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation>Backspace</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>撮影</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Open Recent Project</source>
        <translation>最近使ったプロジェクト</translation>
    </message>
    <message>
        <source>Add Item</source>
        <translation>アイテム追加</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Machine</source>
        <translation>加工機</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>パラメータ</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>Processing was stopped by the user</source>
        <translation>ユーザーが加工を停止しました</translation>
    </message>
    <message>
        <source>Processing was stopped for safety</source>
        <translation>安全のため加工を停止しました</translation>
    </message>
    <message>
        <source>Processing has finished</source>
        <translation>加工が完了しました</translation>
    </message>
    <message>
        <source>The software manual could not be opened</source>
        <translation>ソフトウェアマニュアルを開けませんでした</translation>
    </message>
    <message>
        <source>No web browser could be started. The manual is at:
%1</source>
        <translation>Webブラウザを起動できませんでした。マニュアルはこちらにあります:
%1</translation>
    </message>
    <message>
        <source>The process file for &quot;%1&quot; could not be written on this computer. Nothing was sent to the machine.</source>
        <translation>「%1」の加工ファイルをこのコンピューターに書き込めませんでした。加工機には何も送信されていません。</translation>
    </message>
    <message>
        <source>The machine did not take the process file &quot;%1&quot;. Nothing of it was stored. Check the connection and send the file again.</source>
        <translation>加工機が加工ファイル「%1」を受け取りませんでした。何も保存されていません。接続を確認して、もう一度送信してください。</translation>
    </message>
    <message>
        <source>Sending &quot;%1&quot; failed before the machine confirmed that it holds the file as sent. A part of it that reached the machine is deleted when the machine is reached again, where it can be told apart; the machine may also keep the whole file under this name. Check the files stored on the machine and send the file again.</source>
        <translation>「%1」の送信は、加工機が送信どおりに保存したことを確認する前に失敗しました。加工機に届いた一部は、見分けられる場合、次に加工機に接続したときに削除されます。加工機がこの名前でファイル全体を保存している場合もあります。加工機に保存されているファイルを確認して、もう一度送信してください。</translation>
    </message>
    <message>
        <source>The process file was not sent</source>
        <translation>加工ファイルを送信できませんでした</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Message</source>
        <translation>メッセージ</translation>
    </message>
    <message>
        <source>TextLabel TextLabel TextLabel TextLabel TextLabel TextLabel</source>
        <translation>TextLabel TextLabel TextLabel TextLabel TextLabel TextLabel</translation>
    </message>
    <message>
        <source>Description Description Description Description Description Description Description Description</source>
        <translation>Description Description Description Description Description Description Description Description</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>同意する</translation>
    </message>
</context>
<context>
    <name>NibbetLaserDialog</name>
    <message>
        <source>NibbetLaser</source>
        <translation>NibbetLaser</translation>
    </message>
    <message>
        <source>Position Correction</source>
        <translation>位置補正</translation>
    </message>
    <message>
        <source>Offset X:</source>
        <translation>オフセット X:</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Offset Y :</source>
        <translation>オフセット Y :</translation>
    </message>
    <message>
        <source>If there is a gap between the position of the captured image of the camera and the actual processing result, adjust this value.</source>
        <translation>カメラで撮影した画像の位置と実際の加工結果にずれがある場合は、この値を調整してください。</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>読み込み</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>書き込み</translation>
    </message>
    <message>
        <source>Passcode Lock</source>
        <translation>パスコードロック</translation>
    </message>
    <message>
        <source>Set a passcode to restrict the use of Nibbet Laser.</source>
        <translation>パスコードを設定して Nibbet Laser の使用を制限します。</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>有効にする</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>無効にする</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>ファームウェア</translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation>ファームウェアのバージョン:</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>アップデート</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>NibbetLaserProDialog</name>
    <message>
        <source>NibbetLaserPro</source>
        <translation>NibbetLaserPro</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Position Correction</source>
        <translation>位置補正</translation>
    </message>
    <message>
        <source>Offset X:</source>
        <translation>オフセット X:</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Offset Y :</source>
        <translation>オフセット Y :</translation>
    </message>
    <message>
        <source>If there is a gap between the position of the captured image of the camera and the actual processing result, adjust this value.</source>
        <translation>カメラで撮影した画像の位置と実際の加工結果にずれがある場合は、この値を調整してください。</translation>
    </message>
    <message>
        <source>Exhaust Fan</source>
        <translation>排気ファン</translation>
    </message>
    <message>
        <source>Idling:</source>
        <translation>待機中:</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Processing:</source>
        <translation>加工中:</translation>
    </message>
    <message>
        <source>Extended time: </source>
        <translation>延長時間: </translation>
    </message>
    <message>
        <source>Sec</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>You can set the power of the exhaust fan and the extended time. The machine must be restarted for this setting to apply.</source>
        <translation>排気ファンの出力と延長時間を設定できます。設定を反映するには加工機の再起動が必要です。</translation>
    </message>
    <message>
        <source>LED lighting</source>
        <translation>LED 照明</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>明るさ:</translation>
    </message>
    <message>
        <source>You can set the brightness of the LED lighting when the door is open. It is necessary to restart the processing machine to apply this setting.</source>
        <translation>扉が開いているときの LED 照明の明るさを設定できます。設定を反映するには加工機の再起動が必要です。</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Water temperature:</source>
        <translation>水温:</translation>
    </message>
    <message>
        <source>20.0</source>
        <translation>20.0</translation>
    </message>
    <message>
        <source>Water flow velocity:</source>
        <translation>水の流速:</translation>
    </message>
    <message>
        <source>15.0</source>
        <translation>15.0</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>読み込み</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>書き込み</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>制御</translation>
    </message>
    <message>
        <source>Air compressor</source>
        <translation>エアコンプレッサー</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>オン</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>Passcode Lock</source>
        <translation>パスコードロック</translation>
    </message>
    <message>
        <source>Set a passcode to restrict the use of Nibbet Laser.</source>
        <translation>パスコードを設定して Nibbet Laser の使用を制限します。</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>有効にする</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>無効にする</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>ファームウェア</translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation>ファームウェアのバージョン:</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>アップデート</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>OnboardingDialog</name>
    <message>
        <source>Welcome !</source>
        <translation>ようこそ！</translation>
    </message>
    <message>
        <source>Please select the machine you are using.</source>
        <translation>お使いの加工機を選んでください。</translation>
    </message>
    <message>
        <source>Open settings</source>
        <translation>設定を開く</translation>
    </message>
    <message>
        <source>※ You can change it later in user settings.</source>
        <translation>※ 後からユーザー設定で変更できます。</translation>
    </message>
    <message>
        <source>Step 1.</source>
        <translation>ステップ 1</translation>
    </message>
    <message>
        <source>Connect to your machine.</source>
        <translation>加工機を接続します。</translation>
    </message>
    <message>
        <source>Step 2.</source>
        <translation>ステップ 2</translation>
    </message>
    <message>
        <source>Import your image or file.</source>
        <translation>画像やファイルをインポートします。</translation>
    </message>
    <message>
        <source>Step 3.</source>
        <translation>ステップ 3</translation>
    </message>
    <message>
        <source>Adjust size and position.</source>
        <translation>サイズと位置を調整します。</translation>
    </message>
    <message>
        <source>Step 4.</source>
        <translation>ステップ 4</translation>
    </message>
    <message>
        <source>Set laser parameters.</source>
        <translation>レーザーのパラメータを設定します。</translation>
    </message>
    <message>
        <source>Now, press START to begin processing!</source>
        <translation>「開始」を押して加工を始めましょう！</translation>
    </message>
    <message>
        <source>Enjoy!!</source>
        <translation>お楽しみください！</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
</context>
<context>
    <name>OrrinSeriesDialog</name>
    <message>
        <source>OrrinSeries</source>
        <translation>Orrin シリーズ</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>回転</translation>
    </message>
    <message>
        <source>Rotating Engrave</source>
        <translation>回転刻印</translation>
    </message>
    <message>
        <source>Enable Rotate engrave</source>
        <translation>回転刻印を有効にする</translation>
    </message>
    <message>
        <source>Circle pulse:</source>
        <translation>1回転のパルス数:</translation>
    </message>
    <message>
        <source>Diameter(mm):</source>
        <translation>直径(mm):</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>書き込み</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>読み込み</translation>
    </message>
    <message>
        <source>GearRatio</source>
        <translation>ギア比</translation>
    </message>
    <message>
        <source>Enable editing</source>
        <translation>編集を有効にする</translation>
    </message>
    <message>
        <source>Gear Ratio</source>
        <translation>ギア比</translation>
    </message>
    <message>
        <source>X Axis Gear Ratio:</source>
        <translation>X軸のギア比:</translation>
    </message>
    <message>
        <source>Step Length:</source>
        <translation>ステップ長:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>If this setting is not appropriate, it can lead to damage to the machine. After changing the settings, be sure to perform a return to the origin and check the range of motion at a low speed.</source>
        <translation>この設定が適切でないと、加工機の故障につながるおそれがあります。設定を変えた後は、必ず原点に戻してから低速で可動範囲を確認してください。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>ParameterExportDialog</name>
    <message>
        <source>Please select the parameters to export.</source>
        <translation>エクスポートするパラメータを選んでください。</translation>
    </message>
    <message>
        <source>Save Parameter File</source>
        <translation>パラメータファイルの保存</translation>
    </message>
    <message>
        <source>Parameter File (*.json)</source>
        <translation>パラメータファイル (*.json)</translation>
    </message>
    <message>
        <source>The parameters could not be exported.</source>
        <translation>パラメータをエクスポートできませんでした。</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 を書き込めませんでした: %2</translation>
    </message>
</context>
<context>
    <name>ParameterImportDialog</name>
    <message>
        <source>Please select the parameters to import.</source>
        <translation>インポートするパラメータを選んでください。</translation>
    </message>
    <message>
        <source>Import Parameter File</source>
        <translation>パラメータファイルのインポート</translation>
    </message>
    <message>
        <source>Project File (*.json)</source>
        <translation>パラメータファイル (*.json)</translation>
    </message>
    <message>
        <source>The parameter file could not be read.</source>
        <translation>パラメータファイルを読み込めませんでした。</translation>
    </message>
    <message>
        <source>%1 could not be opened.</source>
        <translation>%1 を開けませんでした。</translation>
    </message>
    <message>
        <source>%1 is no parameter file that this program can read.</source>
        <translation>%1 はこのプログラムで読み込めるパラメータファイルではありません。</translation>
    </message>
    <message>
        <source>Some parameters could not be read.</source>
        <translation>読み込めないパラメータがありました。</translation>
    </message>
    <message numerus="yes">
        <source>%n piece(s) of %1 could not be read and are left out.</source>
        <translation>
            <numerusform>%1 の %n 個の項目を読み込めなかったため、除外しました。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ParameterSettingPanel</name>
    <message>
        <source>Parameter Setting</source>
        <translation>パラメータ設定</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>手動</translation>
    </message>
    <message>
        <source>UserDictionary</source>
        <translation>ユーザー辞書</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>プリセット</translation>
    </message>
    <message>
        <source> Enable</source>
        <translation> 有効</translation>
    </message>
    <message>
        <source>record to dictionary </source>
        <translation>辞書に登録 </translation>
    </message>
    <message>
        <source>Blow</source>
        <translation>エアブロー</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>出力</translation>
    </message>
    <message>
        <source>Times</source>
        <translation>回数</translation>
    </message>
    <message>
        <source>Hatching</source>
        <translation>ハッチング</translation>
    </message>
    <message>
        <source>DPI:</source>
        <translation>DPI:</translation>
    </message>
</context>
<context>
    <name>PasscodeSettingDialog</name>
    <message>
        <source>Passcode</source>
        <translation>パスコード</translation>
    </message>
    <message>
        <source>Please enter the new passcode with 4 digits.</source>
        <translation>新しいパスコードを4桁の数字で入力してください。</translation>
    </message>
    <message>
        <source>passcode:</source>
        <translation>パスコード:</translation>
    </message>
    <message>
        <source>Please enter the same code for confirmation.</source>
        <translation>確認のため同じパスコードを入力してください。</translation>
    </message>
    <message>
        <source>validate:</source>
        <translation>確認:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please set a 4-digit number for the passcode.</source>
        <translation>パスコードには4桁の数字を設定してください。</translation>
    </message>
    <message>
        <source>The passcodes do not match.</source>
        <translation>パスコードが一致しません。</translation>
    </message>
</context>
<context>
    <name>PresetParameterForm</name>
    <message>
        <source>Processing result depends on the material and the adjustment accuracy of the machine.</source>
        <translation>加工結果は素材と加工機の調整精度によって変わります。</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>ProcessDialog</source>
        <translation>加工</translation>
    </message>
    <message>
        <source>Estimated time remaining:</source>
        <translation>推定残り時間:</translation>
    </message>
    <message>
        <source>0 %</source>
        <translation>0 %</translation>
    </message>
    <message>
        <source>Pause transmission</source>
        <translation>送信を一時停止</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>The machine does not respond.</source>
        <translation>加工機が応答しません。</translation>
    </message>
    <message>
        <source>The machine holds the job (%1). Resume to go on.</source>
        <translation>加工機が加工を一時停止しています（%1）。再開するには再開を押してください。</translation>
    </message>
    <message>
        <source>Processing is paused at regular intervals.</source>
        <translation>加工は一定の間隔で一時停止します。</translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation>処理中...</translation>
    </message>
    <message>
        <source>The machine is still stopping…</source>
        <translation>加工機が停止するのを待っています…</translation>
    </message>
    <message>
        <source>The machine was still stopping; press Resume again.</source>
        <translation>加工機はまだ停止中でした。もう一度再開を押してください。</translation>
    </message>
    <message>
        <source>The machine did not take the pause and runs on. Stop ends the job.</source>
        <translation>加工機は一時停止を受け付けず、動作を続けています。停止で加工を終了します。</translation>
    </message>
</context>
<context>
    <name>Project</name>
    <message>
        <source>the disk is full</source>
        <translation>ディスクがいっぱいです</translation>
    </message>
    <message>
        <source>you have no permission to write there</source>
        <translation>そこに書き込む権限がありません</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>ディスクが読み取り専用です</translation>
    </message>
    <message>
        <source>the file would be larger than the system allows</source>
        <translation>ファイルがシステムの上限を超える大きさになります</translation>
    </message>
    <message>
        <source>No file name was given.</source>
        <translation>ファイル名が指定されていません。</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 を書き込めません: %2</translation>
    </message>
</context>
<context>
    <name>ProjectController</name>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>The image is outside the canvas area.</source>
        <translation>画像がキャンバスの外にあります。</translation>
    </message>
    <message>
        <source>Move the image to the origin?</source>
        <translation>画像を原点に移動しますか？</translation>
    </message>
    <message>
        <source>The image is too large.</source>
        <translation>画像が大きすぎます。</translation>
    </message>
    <message>
        <source>Do you fit the image to the canvas size?</source>
        <translation>画像をキャンバスの大きさに合わせますか？</translation>
    </message>
    <message numerus="yes">
        <source>... and %n more.</source>
        <translation>
            <numerusform>... ほか %n 件。</numerusform>
        </translation>
    </message>
    <message>
        <source>Only part of the file was imported.</source>
        <translation>ファイルの一部だけをインポートしました。</translation>
    </message>
    <message>
        <source>The text is too long.</source>
        <translation>テキストが長すぎます。</translation>
    </message>
    <message>
        <source>The texts of one project may have at most %L1 characters that draw something (blanks and line breaks aside) and %L2 characters in all. With this text the project would have %L3 and %L4.</source>
        <translation>1 つのプロジェクトのテキストは、描画される文字（空白と改行を除く）が %L1 文字まで、全体で %L2 文字までです。このテキストを加えると、プロジェクトは %L3 文字と %L4 文字になります。</translation>
    </message>
    <message>
        <source>The text draws nothing.</source>
        <translation>テキストに描画される文字がありません。</translation>
    </message>
    <message>
        <source>A text of only blanks and line breaks would make an item that cannot be seen or burnt. Write something that draws, or cancel.</source>
        <translation>空白と改行だけのテキストでは、見ることも加工することもできないアイテムになります。描画される文字を入力するか、キャンセルしてください。</translation>
    </message>
</context>
<context>
    <name>ProjectFileController</name>
    <message>
        <source>Save As</source>
        <translation>名前を付けて保存</translation>
    </message>
    <message>
        <source>project has changes, do you want to save this project?</source>
        <translation>プロジェクトに変更があります。保存しますか？</translation>
    </message>
    <message>
        <source>Your changes will be lost if you close this item without saving</source>
        <translation>保存せずに閉じると、変更は失われます</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Don&apos;t Save</source>
        <translation>保存しない</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>ファイルが見つかりません。</translation>
    </message>
    <message>
        <source>This file cannot be opened as a project.</source>
        <translation>このファイルはプロジェクトとして開けません。</translation>
    </message>
    <message>
        <source>The project could not be opened.</source>
        <translation>プロジェクトを開けませんでした。</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>読み込み中...</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>ファイルを読み込めませんでした。</translation>
    </message>
    <message numerus="yes">
        <source>... and %n more.</source>
        <translation>
            <numerusform>... ほか %n 件。</numerusform>
        </translation>
    </message>
    <message>
        <source>The project was not opened completely.</source>
        <translation>プロジェクトの一部を開けませんでした。</translation>
    </message>
    <message>
        <source>Confirm Save Location</source>
        <translation>保存先の確認</translation>
    </message>
    <message>
        <source>If you save under the install directory, the file may be deleted during updates or uninstall. Continue?</source>
        <translation>インストール先のフォルダに保存すると、アップデートやアンインストールの際にファイルが削除されるおそれがあります。続けますか？</translation>
    </message>
    <message>
        <source>The project could not be saved.</source>
        <translation>プロジェクトを保存できませんでした。</translation>
    </message>
    <message>
        <source>Open Project File</source>
        <translation>プロジェクトファイルを開く</translation>
    </message>
    <message>
        <source>Save Project File</source>
        <translation>プロジェクトファイルの保存</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>一覧を消去</translation>
    </message>
    <message>
        <source>There is not enough memory to open this file.</source>
        <translation>このファイルを開くためのメモリが足りません。</translation>
    </message>
    <message>
        <source>Replace the file this project was opened from?</source>
        <translation>このプロジェクトを開いたファイルに上書きしますか？</translation>
    </message>
    <message>
        <source>%1 was opened only in part. Saved over, the file keeps only what was opened, and this is lost from it:
%2</source>
        <translation>%1 は一部しか開けませんでした。上書きすると、ファイルには開けた部分だけが残り、次の内容は失われます：
%2</translation>
    </message>
</context>
<context>
    <name>ProjectLoader</name>
    <message>
        <source>No document to load into.</source>
        <translation>読み込み先のドキュメントがありません。</translation>
    </message>
    <message>
        <source>No file name was given.</source>
        <translation>ファイル名が指定されていません。</translation>
    </message>
    <message>
        <source>%1 cannot be read: its elements are nested more than %2 levels deep.</source>
        <translation>%1 を読み込めません: 要素の入れ子が %2 階層を超えています。</translation>
    </message>
    <message>
        <source>%1 is not a project file: %2 (line %3, column %4).</source>
        <translation>%1 はプロジェクトファイルではありません: %2 (%3 行目、%4 列目)。</translation>
    </message>
    <message>
        <source>This project file was generated by a newer version of Software. Would you like to import this file? Some data loss may occur.</source>
        <translation>このプロジェクトファイルは新しいバージョンのソフトウェアで作成されています。読み込みますか？一部のデータが失われる可能性があります。</translation>
    </message>
    <message numerus="yes">
        <source>%n item(s) could not be read</source>
        <translation>
            <numerusform>%n 個のアイテムを読み込めませんでした</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n placement(s) name an item the file does not hold</source>
        <translation>
            <numerusform>%n 個の配置が、ファイルにないアイテムを指しています</numerusform>
        </translation>
    </message>
    <message>
        <source>groups nested more than %1 levels deep were not read</source>
        <translation>%1 階層を超えて入れ子になったグループは読み込みませんでした</translation>
    </message>
    <message>
        <source>%1 was opened, but not all of it: %2.</source>
        <translation>%1 を開きましたが、一部は読み込めませんでした: %2。</translation>
    </message>
    <message>
        <source>%1 is not a project file: it must hold exactly one drawing.</source>
        <translation>%1 はプロジェクトファイルではありません: 図面がちょうど1つ必要です。</translation>
    </message>
    <message>
        <source>This project contains text items. Because the text size may change, we recommend saving the project in Halvanest Creator ver1.6.2 before loading it.</source>
        <translation>このプロジェクトにはテキストアイテムが含まれています。文字の大きさが変わる可能性があるため、読み込む前に Halvanest Creator ver1.6.2 でプロジェクトを保存し直すことをお勧めします。</translation>
    </message>
    <message numerus="yes">
        <source>the artwork of %n item(s) reaches the import limits and was read only in part or not at all</source>
        <translation>
            <numerusform>%n 個のアイテムの図柄がインポートの上限に達したため、一部だけを読み込んだか、読み込みませんでした</numerusform>
        </translation>
    </message>
    <message>
        <source>item %1</source>
        <translation>アイテム %1</translation>
    </message>
    <message numerus="yes">
        <source>%n more</source>
        <translation>
            <numerusform>ほか %n 個</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture item(s) beyond the %1 MB of memory that the pictures of one file may take were left out: %2</source>
        <translation>
            <numerusform>1 つのファイルの画像に使えるメモリ %1 MB を超えたため、%n 個の画像アイテムを読み込みませんでした: %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n text item(s) beyond the text one file may hold (%1 characters that draw something, blanks and line breaks aside, and %2 characters in all) were left out</source>
        <translation>
            <numerusform>1 つのファイルに入るテキスト（描画される文字が空白と改行を除いて %1 文字、全体で %2 文字）を超えた %n 個のテキストアイテムを除外しました</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing of %1 could be opened: %2.</source>
        <translation>%1 は何も開けませんでした: %2。</translation>
    </message>
    <message numerus="yes">
        <source>%n picture item(s) were left out: %1</source>
        <translation>
            <numerusform>%n 個の画像アイテムを読み込みませんでした: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 cannot be read: it declares a document type of its own, which no project file holds.</source>
        <translation>%1 を読み込めません: プロジェクトファイルが持つことのない独自の文書型を宣言しています。</translation>
    </message>
</context>
<context>
    <name>PropertyPalette</name>
    <message>
        <source>PropertyPalette</source>
        <translation>プロパティ</translation>
    </message>
    <message>
        <source>X : </source>
        <translation>X : </translation>
    </message>
    <message>
        <source>Y : </source>
        <translation>Y : </translation>
    </message>
    <message>
        <source>W : </source>
        <translation>W : </translation>
    </message>
    <message>
        <source>H : </source>
        <translation>H : </translation>
    </message>
    <message>
        <source>Rotate : </source>
        <translation>回転 : </translation>
    </message>
    <message>
        <source> mm</source>
        <translation> mm</translation>
    </message>
    <message>
        <source>Constrain Width And Height Proportions</source>
        <translation>縦横比を固定</translation>
    </message>
    <message>
        <source> in</source>
        <translation> in</translation>
    </message>
</context>
<context>
    <name>PropertySettingWidget</name>
    <message>
        <source>Form</source>
        <translation>フォーム</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Auto Exposure</source>
        <translation>自動露出</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>露出</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>リセット</translation>
    </message>
    <message>
        <source>Saved successfully.</source>
        <translation>保存しました。</translation>
    </message>
    <message>
        <source>Saving failed.</source>
        <translation>保存に失敗しました。</translation>
    </message>
    <message>
        <source>Camera Not Found</source>
        <translation>カメラが見つかりません</translation>
    </message>
    <message>
        <source>Please ensure that the camera is correctly recognized.</source>
        <translation>カメラが正しく認識されているか確認してください。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Application is already open.</source>
        <translation>アプリケーションはすでに起動しています。</translation>
    </message>
</context>
<context>
    <name>RasterPicture</name>
    <message>
        <source>The picture is not in a raster format (PNG, JPEG, BMP, GIF, TIFF or WebP).</source>
        <translation>ラスター形式(PNG、JPEG、BMP、GIF、TIFF、WebP)の画像ではありません。</translation>
    </message>
    <message>
        <source>The picture is too large: it needs more than %1 MB of memory.</source>
        <translation>画像が大きすぎます: %1 MB を超えるメモリが必要です。</translation>
    </message>
    <message>
        <source>The picture cannot be read.</source>
        <translation>画像を読み込めません。</translation>
    </message>
    <message>
        <source>The pictures before it already take the %1 MB of memory that the pictures of one file may take together.</source>
        <translation>それより前の画像が、1 つのファイルの画像に使えるメモリ %1 MB をすでに使っています。</translation>
    </message>
    <message>
        <source>The picture is too large: %1 x %2 pixels, where a picture of its format may have at most %3 pixels a side.</source>
        <translation>画像が大きすぎます: %1 x %2 ピクセルです。この形式の画像は一辺 %3 ピクセルまでです。</translation>
    </message>
</context>
<context>
    <name>RegularFile</name>
    <message>
        <source>%1 is a folder, not a file.</source>
        <translation>%1 はフォルダで、ファイルではありません。</translation>
    </message>
    <message>
        <source>%1 is not a file and was not read.</source>
        <translation>%1 はファイルではないため、読み込みませんでした。</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2</source>
        <translation>%1 を開けませんでした: %2</translation>
    </message>
    <message>
        <source>%1 is a pipe, not a file, and was not read: it gives bytes only while another program writes them, and reading it could wait without end.</source>
        <translation>%1 はパイプで、ファイルではないため、読み込みませんでした。パイプは別のプログラムが書き込む間だけデータを渡すので、読み込むといつまでも待ち続けるおそれがあります。</translation>
    </message>
    <message>
        <source>%1 is a socket, not a file, and was not read.</source>
        <translation>%1 はソケットで、ファイルではないため、読み込みませんでした。</translation>
    </message>
    <message>
        <source>%1 is a device, not a file, and was not read: a device can give bytes without end.</source>
        <translation>%1 はデバイスで、ファイルではないため、読み込みませんでした。デバイスはデータを際限なく渡すことがあります。</translation>
    </message>
    <message>
        <source>%1 is a file of the system&apos;s process information, not a file to open, and was not read: the system makes its bytes as they are read, some without end.</source>
        <translation>%1 はシステムのプロセス情報のファイルで、開くファイルではないため、読み込みませんでした。システムは読み込まれるたびにデータを作るので、際限なく続くものもあります。</translation>
    </message>
    <message>
        <source>%1 is a file of the system&apos;s devices and settings, not a file to open, and was not read: the system makes its bytes as they are read.</source>
        <translation>%1 はシステムのデバイスと設定のファイルで、開くファイルではないため、読み込みませんでした。システムは読み込まれるたびにデータを作ります。</translation>
    </message>
    <message>
        <source>%1 was not read: it holds %2 MB, and a file of its kind holds at most %3 MB.</source>
        <translation>%1 は %2 MB あるため、読み込みませんでした。この種類のファイルは最大 %3 MB です。</translation>
    </message>
</context>
<context>
    <name>ScanCorrectionInputDialog</name>
    <message>
        <source>Speed: </source>
        <translation>速度: </translation>
    </message>
    <message>
        <source>Value:</source>
        <translation>値:</translation>
    </message>
</context>
<context>
    <name>ScanCorrectionWidget</name>
    <message>
        <source>Enabled</source>
        <translation>有効</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Speed(mm/min)</source>
        <translation>速度(mm/min)</translation>
    </message>
    <message>
        <source>Value(mm)</source>
        <translation>値(mm)</translation>
    </message>
</context>
<context>
    <name>SelectParameterDialog</name>
    <message>
        <source>Dialog</source>
        <translation>ダイアログ</translation>
    </message>
    <message>
        <source>Please select the parameters.</source>
        <translation>パラメータを選んでください。</translation>
    </message>
    <message>
        <source>Check All</source>
        <translation>すべて選択</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>出力</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Times</source>
        <translation>回数</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>DPI</translation>
    </message>
    <message>
        <source>Hatch</source>
        <translation>ハッチング</translation>
    </message>
    <message>
        <source>Blow</source>
        <translation>エアブロー</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ShrinkCell</name>
    <message>
        <source>ignore</source>
        <translation>無視</translation>
    </message>
</context>
<context>
    <name>SvgParser</name>
    <message>
        <source>A picture was left out. %1</source>
        <translation>画像を1つ除外しました。%1</translation>
    </message>
    <message>
        <source>Reused elements (&quot;use&quot;) expand to more than %L1 elements; the rest of them was not imported.</source>
        <translation>再利用要素(「use」)が %L1 個を超える要素に展開されるため、残りはインポートしませんでした。</translation>
    </message>
    <message>
        <source>Reused elements (&quot;use&quot;) nested more than %1 levels deep were not imported.</source>
        <translation>%1 階層を超えて入れ子になった再利用要素(「use」)はインポートしませんでした。</translation>
    </message>
    <message>
        <source>Elements nested more than %1 levels deep were not imported.</source>
        <translation>%1 階層を超えて入れ子になった要素はインポートしませんでした。</translation>
    </message>
    <message>
        <source>The drawing expands to more than %L1 path segments; only part of it was imported.</source>
        <translation>図面が %L1 個を超えるパスの線分に展開されるため、一部だけをインポートしました。</translation>
    </message>
    <message>
        <source>The drawing expands to more than %L1 characters of path data; only part of it was imported.</source>
        <translation>図面のパスデータが %L1 文字を超えるため、一部だけをインポートしました。</translation>
    </message>
</context>
<context>
    <name>SymbolListPanel</name>
    <message>
        <source>Enable</source>
        <translation>有効にする</translation>
    </message>
    <message>
        <source>Delete this item</source>
        <translation>このアイテムを削除</translation>
    </message>
    <message>
        <source>Select this objects</source>
        <translation>このオブジェクトを選択</translation>
    </message>
    <message>
        <source>Text Edit</source>
        <translation>テキスト編集</translation>
    </message>
    <message>
        <source>Image Edit</source>
        <translation>画像編集</translation>
    </message>
    <message>
        <source>Multi-Select By Process Type</source>
        <translation>加工の種類で複数選択</translation>
    </message>
    <message>
        <source>Vector Fill</source>
        <translation>ベクター塗りつぶし</translation>
    </message>
    <message>
        <source>Vector Stroke</source>
        <translation>ベクター線</translation>
    </message>
    <message>
        <source>Raster</source>
        <translation>ラスター</translation>
    </message>
    <message>
        <source>Disable Multi-Select Mode</source>
        <translation>複数選択モードを終了</translation>
    </message>
</context>
<context>
    <name>TextEditDialog</name>
    <message>
        <source>Fill</source>
        <translation>塗りつぶし</translation>
    </message>
    <message>
        <source>Stroke</source>
        <translation>線</translation>
    </message>
    <message>
        <source>Fill+Stroke</source>
        <translation>塗りつぶし+線</translation>
    </message>
    <message>
        <source>TextItem</source>
        <translation>テキストアイテム</translation>
    </message>
    <message>
        <source>Processing:</source>
        <translation>加工方法:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ThumbnailCell</name>
    <message>
        <source>ignore</source>
        <translation>無視</translation>
    </message>
</context>
<context>
    <name>ThumbnailPanel</name>
    <message>
        <source>Add Item</source>
        <translation>アイテム追加</translation>
    </message>
    <message>
        <source>Multi-Select Mode</source>
        <translation>複数選択モード</translation>
    </message>
    <message>
        <source>Default display mode</source>
        <translation>標準表示</translation>
    </message>
    <message>
        <source>Detail display mode</source>
        <translation>詳細表示</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>Update</source>
        <translation>アップデート</translation>
    </message>
    <message>
        <source>Version 0.0.1 is now available!</source>
        <translation>バージョン 0.0.1 が公開されています！</translation>
    </message>
    <message>
        <source>You are currently using version 0.0.0.</source>
        <translation>現在お使いのバージョンは 0.0.0 です。</translation>
    </message>
    <message>
        <source>Do you want to update?</source>
        <translation>アップデートしますか？</translation>
    </message>
    <message>
        <source>release note</source>
        <translation>リリースノート</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>ダウンロード</translation>
    </message>
    <message>
        <source>Version %1 is now available!</source>
        <translation>バージョン %1 が公開されています！</translation>
    </message>
    <message>
        <source>You are currently using version %1.</source>
        <translation>現在お使いのバージョンは %1 です。</translation>
    </message>
    <message>
        <source>Do you want to download?</source>
        <translation>ダウンロードしますか？</translation>
    </message>
    <message>
        <source>Your version is up to date.</source>
        <translation>お使いのバージョンは最新です。</translation>
    </message>
    <message>
        <source>Network Error.</source>
        <translation>ネットワークエラー。</translation>
    </message>
    <message>
        <source>Could not confirm the update.</source>
        <translation>アップデートを確認できませんでした。</translation>
    </message>
</context>
<context>
    <name>UserParameterEditDialog</name>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source>Speed :</source>
        <translation>速度 :</translation>
    </message>
    <message>
        <source>Times :</source>
        <translation>回数 :</translation>
    </message>
    <message>
        <source>Power :</source>
        <translation>出力 :</translation>
    </message>
    <message>
        <source>DPI :</source>
        <translation>DPI :</translation>
    </message>
    <message>
        <source>Blow:</source>
        <translation>エアブロー:</translation>
    </message>
    <message>
        <source>Hatch :</source>
        <translation>ハッチング :</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>New Parameter</source>
        <translation>新しいパラメータ</translation>
    </message>
</context>
<context>
    <name>UserParameterForm</name>
    <message>
        <source>Form</source>
        <translation>フォーム</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>速度:</translation>
    </message>
    <message>
        <source>Power:</source>
        <translation>出力:</translation>
    </message>
    <message>
        <source>Times:</source>
        <translation>回数:</translation>
    </message>
    <message>
        <source>Hatch:</source>
        <translation>ハッチング:</translation>
    </message>
    <message>
        <source>Blow:</source>
        <translation>エアブロー:</translation>
    </message>
    <message>
        <source>DPI:</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
</context>
<context>
    <name>UserParameterLibrary</name>
    <message>
        <source>The parameter library could not be saved.</source>
        <translation>ユーザー辞書を保存できませんでした。</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 を書き込めませんでした: %2</translation>
    </message>
    <message>
        <source>The parameter library could not be read.</source>
        <translation>ユーザー辞書を読み込めませんでした。</translation>
    </message>
    <message>
        <source>%1 is no parameter library and could not be moved aside, so it is left unchanged and the library is not saved.</source>
        <translation>%1 はユーザー辞書ではなく、別の名前に移すこともできなかったため、そのままにして辞書は保存しません。</translation>
    </message>
    <message>
        <source>Its file was kept as %1. A new, empty library is used from now on.</source>
        <translation>元のファイルは %1 として残しました。これからは新しい空の辞書を使います。</translation>
    </message>
    <message>
        <source>%1 holds entries that could not be read and could not be copied aside, so it is left unchanged and the library is not saved.</source>
        <translation>%1 には読み込めない項目があり、別の名前に写すこともできなかったため、そのままにして辞書は保存しません。</translation>
    </message>
    <message>
        <source>Some entries of the parameter library could not be read.</source>
        <translation>ユーザー辞書に読み込めない項目がありました。</translation>
    </message>
    <message numerus="yes">
        <source>%n piece(s) of the library could not be read and are left out of it from now on. The library as it was is kept as %1.</source>
        <translation>
            <numerusform>辞書の %n 個の項目を読み込めなかったため、これからは辞書から除外します。元の辞書は %1 として残しました。</numerusform>
        </translation>
    </message>
    <message>
        <source>The library is not saved until it can be read.</source>
        <translation>辞書を読み込めるようになるまで、ユーザー辞書は保存されません。</translation>
    </message>
</context>
<context>
    <name>UserParameterManagerDialog</name>
    <message>
        <source>UserDictionaryManager</source>
        <translation>ユーザー辞書の管理</translation>
    </message>
    <message>
        <source>Check All</source>
        <translation>すべて選択</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>出力</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Times</source>
        <translation>回数</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>DPI</translation>
    </message>
    <message>
        <source>Hatch</source>
        <translation>ハッチング</translation>
    </message>
    <message>
        <source>Blow</source>
        <translation>エアブロー</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>インポート</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>エクスポート</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>UserParameterTreeView</name>
    <message>
        <source>Folder name:</source>
        <translation>フォルダ名:</translation>
    </message>
    <message>
        <source>This operation can not be undone</source>
        <translation>この操作は元に戻せません</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Create Folder</source>
        <translation>フォルダを作成</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>作成</translation>
    </message>
    <message>
        <source>Delete folder</source>
        <translation>フォルダを削除</translation>
    </message>
    <message>
        <source>To delete a folder, delete or move the parameters in the folder.</source>
        <translation>フォルダを削除するには、フォルダ内のパラメータを削除するか移動してください。</translation>
    </message>
    <message>
        <source>Delete item</source>
        <translation>アイテムを削除</translation>
    </message>
    <message>
        <source>Do you want to delete &apos;%1&apos;?</source>
        <translation>「%1」を削除しますか？</translation>
    </message>
    <message>
        <source>Please check the parameter you want to delete.</source>
        <translation>削除するパラメータにチェックを付けてください。</translation>
    </message>
    <message>
        <source>Delete parameters</source>
        <translation>パラメータを削除</translation>
    </message>
    <message>
        <source>Do you want to delete the checked parameter?</source>
        <translation>チェックしたパラメータを削除しますか？</translation>
    </message>
</context>
<context>
    <name>UserSettingDialog</name>
    <message>
        <source>User Setting</source>
        <translation>ユーザー設定</translation>
    </message>
    <message>
        <source>Machine</source>
        <translation>加工機</translation>
    </message>
    <message>
        <source>Unit / Display</source>
        <translation>単位 / 表示</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>加工</translation>
    </message>
    <message>
        <source>Correction</source>
        <translation>補正</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>インポート</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Model Type :</source>
        <translation>機種 :</translation>
    </message>
    <message>
        <source>LaserType :</source>
        <translation>レーザーの種類 :</translation>
    </message>
    <message>
        <source>Work Area</source>
        <translation>加工エリア</translation>
    </message>
    <message>
        <source>width:</source>
        <translation>幅:</translation>
    </message>
    <message>
        <source>[mm]</source>
        <translation>[mm]</translation>
    </message>
    <message>
        <source>height:</source>
        <translation>高さ:</translation>
    </message>
    <message>
        <source>Driver Power</source>
        <translation>ドライバー出力</translation>
    </message>
    <message>
        <source>Use custom value.</source>
        <translation>カスタム値を使う。</translation>
    </message>
    <message>
        <source>X :</source>
        <translation>X :</translation>
    </message>
    <message>
        <source>Y :</source>
        <translation>Y :</translation>
    </message>
    <message>
        <source>Adjust the current value flowing to the motor. There is usually no need to change this. If out-of-phase occurs frequently, adjusting this value may improve it.</source>
        <translation>モーターに流れる電流値を調整します。通常は変更する必要はありません。脱調がよく起きる場合は、この値を調整すると改善することがあります。</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>単位</translation>
    </message>
    <message>
        <source>Display Unit :</source>
        <translation>表示単位 :</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Show grid.</source>
        <translation>グリッドを表示する。</translation>
    </message>
    <message>
        <source>Grid Line Spacing:</source>
        <translation>グリッド線の間隔:</translation>
    </message>
    <message>
        <source>Subdivisions:</source>
        <translation>分割数:</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Show direction</source>
        <translation>加工の向きを表示</translation>
    </message>
    <message>
        <source>Show seek line</source>
        <translation>空送りの線を表示</translation>
    </message>
    <message>
        <source>Line Width:</source>
        <translation>線の太さ:</translation>
    </message>
    <message>
        <source>Specify the line width at preview. By setting it to the actual laser width, you can get close to the impression of the finish.</source>
        <translation>プレビューの線の太さを指定します。実際のレーザーの幅にすると、仕上がりに近い見た目になります。</translation>
    </message>
    <message>
        <source>Seek Speed</source>
        <translation>空送り速度</translation>
    </message>
    <message>
        <source>Mode :</source>
        <translation>モード :</translation>
    </message>
    <message>
        <source>Speed :</source>
        <translation>速度 :</translation>
    </message>
    <message>
        <source>[mm/min]</source>
        <translation>[mm/min]</translation>
    </message>
    <message>
        <source>In this mode, the seek speed during processing is set to a constant value.</source>
        <translation>このモードでは、加工中の空送り速度を一定の値にします。</translation>
    </message>
    <message>
        <source>In this mode, seek speed is adjusted to processing speed. Sharp speed change is reduced, but in most cases processing time will be longer.</source>
        <translation>このモードでは、空送り速度を加工速度に合わせます。急な速度変化は減りますが、多くの場合は加工時間が長くなります。</translation>
    </message>
    <message>
        <source>Seek Speed (Maintenance)</source>
        <translation>空送り速度(メンテナンス)</translation>
    </message>
    <message>
        <source>Set the seek speed for position and range confirmation.</source>
        <translation>位置と範囲の確認に使う空送り速度を設定します。</translation>
    </message>
    <message>
        <source>Iterative processing (vector stroke)</source>
        <translation>繰り返し加工(ベクター線)</translation>
    </message>
    <message>
        <source>Perform processing repeatedly for each subpath.</source>
        <translation>サブパスごとに繰り返して加工します。</translation>
    </message>
    <message>
        <source>Example: When there are multiple pieces for a single vector item (i.e., a &quot;◯&quot; and a &quot;△&quot; as part of one item), and &quot;Times&quot; is set as 2 or more, the machine will process like items together.
[Enable]: ◯ &gt; ◯ &gt; △ &gt; △  |  [Disable]: ◯ &gt; △ &gt; ◯ &gt; △</source>
        <translation>例: 1つのベクターアイテムに複数の部分があり(「◯」と「△」が1つのアイテムに含まれるなど)、「回数」が2以上のとき、同じ部分をまとめて加工します。
[有効]: ◯ &gt; ◯ &gt; △ &gt; △  |  [無効]: ◯ &gt; △ &gt; ◯ &gt; △</translation>
    </message>
    <message>
        <source>Engraving Direction</source>
        <translation>刻印の向き</translation>
    </message>
    <message>
        <source>Direction:</source>
        <translation>向き:</translation>
    </message>
    <message>
        <source>Size Correction</source>
        <translation>サイズ補正</translation>
    </message>
    <message>
        <source>reset</source>
        <translation>リセット</translation>
    </message>
    <message>
        <source>X-Direction :</source>
        <translation>X方向 :</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Y-Direction :</source>
        <translation>Y方向 :</translation>
    </message>
    <message>
        <source>Scale the shape by the specified percentage in each direction.</source>
        <translation>図形を方向ごとに指定した割合で拡大縮小します。</translation>
    </message>
    <message>
        <source>X-Axis Tilt</source>
        <translation>X軸の傾き</translation>
    </message>
    <message>
        <source>Angle :</source>
        <translation>角度 :</translation>
    </message>
    <message>
        <source>Apply shear to objects to correct X-axis tilt. Enter a negative value to correct if it is tilted to the right. If an object exists at the very end of the work area, it may touch the limit switch during machining.</source>
        <translation>オブジェクトを斜めに変形して X軸の傾きを補正します。右に傾いている場合は負の値を入力してください。加工エリアの端にオブジェクトがあると、加工中にリミットスイッチに触れることがあります。</translation>
    </message>
    <message>
        <source>Scan Correction</source>
        <translation>スキャン補正</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>エクスポート</translation>
    </message>
    <message>
        <source>Corrects the deviation in the scanning direction during raster processing and vector fill processing.</source>
        <translation>ラスター加工とベクター塗りつぶし加工で、スキャン方向のずれを補正します。</translation>
    </message>
    <message>
        <source>Optimization</source>
        <translation>最適化</translation>
    </message>
    <message>
        <source>Automatic path joining</source>
        <translation>パスの自動結合</translation>
    </message>
    <message>
        <source>Distance:</source>
        <translation>距離:</translation>
    </message>
    <message>
        <source>DXF Import</source>
        <translation>DXF のインポート</translation>
    </message>
    <message>
        <source>DXF scale</source>
        <translation>DXF の縮尺</translation>
    </message>
    <message>
        <source>1 unit =</source>
        <translation>1 単位 =</translation>
    </message>
    <message>
        <source>Raster Import</source>
        <translation>ラスター画像のインポート</translation>
    </message>
    <message>
        <source>Open the Image Editor when a raster image is imported.</source>
        <translation>ラスター画像をインポートしたときに画像編集を開く。</translation>
    </message>
    <message>
        <source>Default Parameter</source>
        <translation>既定のパラメータ</translation>
    </message>
    <message>
        <source>Sets the default parameters. These will be applied when adding a item.</source>
        <translation>既定のパラメータを設定します。アイテムを追加したときに適用されます。</translation>
    </message>
    <message>
        <source>Power:</source>
        <translation>出力:</translation>
    </message>
    <message>
        <source>Hatch:</source>
        <translation>ハッチング:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>速度:</translation>
    </message>
    <message>
        <source>DPI:</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>Times:</source>
        <translation>回数:</translation>
    </message>
    <message>
        <source>Blow:</source>
        <translation>エアブロー:</translation>
    </message>
    <message>
        <source>Intervals</source>
        <translation>自動休止</translation>
    </message>
    <message>
        <source>Enable automatic intervals.</source>
        <translation>自動休止を有効にする。</translation>
    </message>
    <message>
        <source>Processing:</source>
        <translation>連続加工時間:</translation>
    </message>
    <message>
        <source>[min]</source>
        <translation>[分]</translation>
    </message>
    <message>
        <source>Interval:</source>
        <translation>休止時間:</translation>
    </message>
    <message>
        <source>If the continuous processing duration is exceeded, machining will be paused for the specified duration.
This duration is not added to the estimate time.</source>
        <translation>連続加工時間を超えると、指定した時間だけ加工を一時停止します。
この時間は推定加工時間に含まれません。</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>お知らせ</translation>
    </message>
    <message>
        <source>Enable automatic update notification.</source>
        <translation>アップデートを自動で通知する。</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>表示言語</translation>
    </message>
    <message>
        <source>Restart the application to apply this setting.</source>
        <translation>この設定を反映するにはアプリケーションを再起動してください。</translation>
    </message>
    <message>
        <source>Millimeter</source>
        <translation>ミリメートル</translation>
    </message>
    <message>
        <source>Inch</source>
        <translation>インチ</translation>
    </message>
    <message>
        <source>Top to Bottom</source>
        <translation>上から下</translation>
    </message>
    <message>
        <source>Bottom to Top</source>
        <translation>下から上</translation>
    </message>
    <message>
        <source>Open Scan Correction Parameter File</source>
        <translation>スキャン補正パラメータファイルを開く</translation>
    </message>
    <message>
        <source>Import Failed</source>
        <translation>インポートに失敗しました</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a scan correction parameter file. The table was left as it is.</source>
        <translation>「%1」はスキャン補正パラメータファイルではありません。表はそのままです。</translation>
    </message>
    <message>
        <source>Export Failed</source>
        <translation>エクスポートに失敗しました</translation>
    </message>
    <message>
        <source>The scan correction parameters could not be written to &quot;%1&quot;: %2</source>
        <translation>スキャン補正パラメータを「%1」に書き込めませんでした: %2</translation>
    </message>
    <message>
        <source>Save Failed</source>
        <translation>保存に失敗しました</translation>
    </message>
    <message>
        <source>The preferences could not be saved.</source>
        <translation>ユーザー設定を保存できませんでした。</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>標準</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>品質優先</translation>
    </message>
</context>
<context>
    <name>ViewControlPalette</name>
    <message>
        <source>View Control</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>Ctrl++</source>
        <translation>Ctrl++</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>Ctrl+-</source>
        <translation>Ctrl+-</translation>
    </message>
    <message>
        <source>Whole canvas</source>
        <translation>キャンバス全体</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
</context>
<context>
    <name>WebcamSettingDialog</name>
    <message>
        <source>Camera Setting</source>
        <translation>カメラ設定</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>露出</translation>
    </message>
    <message>
        <source>Undistort</source>
        <translation>ゆがみ補正</translation>
    </message>
    <message>
        <source>CropPosition</source>
        <translation>切り抜き位置</translation>
    </message>
    <message>
        <source>Import / Export</source>
        <translation>インポート / エクスポート</translation>
    </message>
    <message>
        <source>Import File</source>
        <translation>ファイルをインポート</translation>
    </message>
    <message>
        <source>Export File</source>
        <translation>ファイルをエクスポート</translation>
    </message>
    <message>
        <source>The export was successful.</source>
        <translation>エクスポートしました。</translation>
    </message>
    <message>
        <source>Export failed.</source>
        <translation>エクスポートに失敗しました。</translation>
    </message>
    <message>
        <source>Camera parameters are already loaded.</source>
        <translation>カメラパラメータはすでに読み込まれています。</translation>
    </message>
    <message>
        <source>Do you want to overwrite?</source>
        <translation>上書きしますか？</translation>
    </message>
    <message>
        <source>Open Camera Parameter File</source>
        <translation>カメラパラメータファイルを開く</translation>
    </message>
    <message>
        <source>Imported successfully.</source>
        <translation>インポートしました。</translation>
    </message>
    <message>
        <source>Import failed.</source>
        <translation>インポートに失敗しました。</translation>
    </message>
</context>
</TS>
