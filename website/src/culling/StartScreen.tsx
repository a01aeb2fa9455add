// StartScreen: the three ways to bring photos in (folder dialog, file chooser, drop zone).

import { useRef, useState, type DragEvent } from "react";
import { invoke, openQuietly } from "../bridge/invoke";
import type { IntakeItem } from "../session/types";
import { FeatureRequestIcon, FolderIcon, GearIcon, LayoutIcon, UploadIcon } from "./icons";
import { chooserAccept, featureRequestUrl, itemsFromFiles, localPathOfUriList } from "./intake";
import { RecentList } from "./RecentList";
import { Wordmark } from "./Wordmark";
import "../styles/start.css";

export interface StartScreenProps {
  onFiles: (items: IntakeItem[], folderPath: string | null) => void;
  /** Lists a chosen folder and opens its photos (the route a folder given at launch takes). */
  onOpenFolder: (folder: string) => Promise<unknown>;
  onOpenSettings: () => void;
}

const imageChips = ["JPG", "PNG", "WEBP", "HEIC"];
const rawChips = ["ARW", "CR2", "CR3", "NEF", "RAF", "ORF", "DNG", "RW2"];

export function StartScreen({ onFiles, onOpenFolder, onOpenSettings }: StartScreenProps) {
  const [opening, setOpening] = useState(false);
  const [dragging, setDragging] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);

  // Lists the folder anew and opens its photos; the dialog or a recent folder names it.
  const openFrom = async (pick: () => Promise<string | null>) => {
    setOpening(true);
    try {
      const folder = await pick();
      if (!folder) return;
      // A listing error or an empty folder ends here silently.
      await onOpenFolder(folder);
    } catch {
      // A failed call ends the attempt silently; the tile is enabled again below.
    } finally {
      setOpening(false);
    }
  };
  const openFolder = () => openFrom(() => invoke("open_folder_dialog"));

  const chooseFiles = () => chooser.current?.click();

  const onChosen = (files: FileList | null) => {
    if (files && files.length > 0) {
      onFiles(itemsFromFiles(files), null);
    }
  };

  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    setDragging(true);
  };

  const onDragLeave = (event: DragEvent) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) {
      setDragging(false);
    }
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    // A folder dropped from a file manager opens as Open Folder opens it: its path comes with
    // the drop's address list.
    const { items } = event.dataTransfer;
    if (items.length === 1 && items[0]?.webkitGetAsEntry?.()?.isDirectory) {
      const folder = localPathOfUriList(event.dataTransfer.getData("text/uri-list"));
      if (folder !== null) {
        void openFrom(async () => folder);
        return;
      }
    }
    onFiles(itemsFromFiles(event.dataTransfer.files), null);
  };

  return (
    <div className="start" data-testid="start-screen">
      <div className="start__corner">
        <button
          type="button"
          className="start__corner-button"
          title="Request a feature"
          aria-label="Request a feature"
          onClick={() => openQuietly({ url: featureRequestUrl })}
        >
          <FeatureRequestIcon size={16} />
        </button>
        <button
          type="button"
          className="start__corner-button"
          title="Settings"
          aria-label="Settings"
          onClick={onOpenSettings}
        >
          <GearIcon size={16} />
        </button>
      </div>

      <div className="start__column">
        <div className="start__title">
          <Wordmark className="start__wordmark" />
          <div className="start__tagline">Fast photo culling for photographers</div>
        </div>

        <div className="start__tiles">
          <button
            type="button"
            className="start__tile start__tile--folder"
            disabled={opening}
            onClick={() => void openFolder()}
          >
            {opening ? <div className="spinner start__spinner" /> : <FolderIcon size={32} />}
            <span className="start__tile-text">
              <span className="start__tile-title">Open Folder</span>
              <span className="start__tile-sub start__tile-sub--accent">
                Full path detected automatically ✓
              </span>
            </span>
          </button>
          <button type="button" className="start__tile start__tile--files" onClick={chooseFiles}>
            <LayoutIcon size={32} className="start__files-icon" />
            <span className="start__tile-text">
              <span className="start__tile-title">Select Files</span>
              <span className="start__tile-sub">Pick individual photos</span>
            </span>
          </button>
        </div>

        <div
          className={`start__drop${dragging ? " start__drop--dragging" : ""}`}
          data-testid="drop-zone"
          role="button"
          tabIndex={0}
          onClick={chooseFiles}
          onDragEnter={onDragOver}
          onDragOver={onDragOver}
          onDragLeave={onDragLeave}
          onDrop={onDrop}
        >
          <UploadIcon size={28} className="start__drop-glyph" />
          <span className="start__drop-text">
            {dragging ? "Drop to load" : "or drag & drop photos here"}
          </span>
        </div>

        <RecentList invoke={invoke} onOpen={(folder) => void openFrom(async () => folder)} />

        <div className="start__chips">
          {imageChips.map((chip) => (
            <span key={chip} className="start__chip">
              {chip}
            </span>
          ))}
          {rawChips.map((chip) => (
            <span key={chip} className="start__chip start__chip--raw">
              {`${chip} ✓`}
            </span>
          ))}
        </div>

        <div className="start__closing">
          🔒 All processing happens locally — your photos never leave your computer
        </div>
      </div>

      <input
        ref={chooser}
        type="file"
        multiple
        accept={chooserAccept}
        hidden
        data-testid="file-chooser"
        onChange={(event) => {
          onChosen(event.currentTarget.files);
          event.currentTarget.value = "";
        }}
      />
    </div>
  );
}
