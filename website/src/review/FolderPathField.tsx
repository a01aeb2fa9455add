// Folder path field: a drop zone that finds a dropped folder by name, and the typed path.

import { useState, type DragEvent } from "react";
import { invoke } from "../bridge/invoke";
import { useLatestAnswer, type Turn } from "../bridge/latest";
import { platformText } from "../platform/wording";
import { folderNameOfDrop, resolvedPath, type DroppedItem } from "./folderDrop";
import { FilledFolderIcon } from "../culling/icons";

export interface FolderPathFieldProps {
  value: string;
  onChange: (text: string) => void;
}

type Status = "idle" | "resolving" | "found" | "notfound";

function droppedItems(transfer: DataTransfer): DroppedItem[] {
  const items: DroppedItem[] = [];
  for (const item of Array.from(transfer.items)) {
    if (item.kind !== "file") {
      items.push({ kind: "other", name: "", fullPath: "", relativePath: "" });
      continue;
    }
    const entry = item.webkitGetAsEntry?.();
    const file = item.getAsFile();
    const relativePath = file?.webkitRelativePath ?? "";
    if (entry) {
      items.push({
        kind: entry.isDirectory ? "folder" : entry.isFile ? "file" : "other",
        name: entry.name,
        fullPath: entry.fullPath,
        relativePath,
      });
    } else if (file) {
      items.push({ kind: "file", name: file.name, fullPath: "", relativePath });
    }
  }
  return items;
}

export function FolderPathField({ value, onChange }: FolderPathFieldProps) {
  const [dragOver, setDragOver] = useState(false);
  const [status, setStatus] = useState<Status>("idle");
  // Only the answer of the latest drop may change the text.
  const searches = useLatestAnswer();

  function resolveFolder(folderName: string, turn: Turn) {
    setStatus("resolving");
    const search = invoke("resolve_path", { folderName })
      .then(resolvedPath)
      .catch(() => null);
    turn.deliver(search, (path) => {
      if (path !== null) {
        onChange(path);
        setStatus("found");
      } else {
        setStatus("notfound");
      }
    });
  }

  function onDragOver(event: DragEvent) {
    event.preventDefault();
    event.stopPropagation();
    setDragOver(true);
  }

  function onDrop(event: DragEvent) {
    event.preventDefault();
    event.stopPropagation();
    setDragOver(false);
    setStatus("resolving");
    const turn = searches.start();
    const name = folderNameOfDrop(droppedItems(event.dataTransfer));
    if (name === null) setStatus("notfound");
    else resolveFolder(name, turn);
  }

  function edit(text: string) {
    // An edit outranks any search still under way.
    searches.dropAll();
    onChange(text);
    setStatus("idle");
  }

  let block;
  if (status === "resolving") {
    block = <span className="fpf-resolving">Finding folder…</span>;
  } else if (dragOver) {
    block = <span className="fpf-drop-here">Drop folder here</span>;
  } else {
    block = (
      <>
        <span className="fpf-title">Drag your photo folder here</span>
        <span className="fpf-sub">or type the path below</span>
      </>
    );
  }

  return (
    <div className="fpf" data-testid="folder-path-field">
      <div className={`fpf-zone${dragOver ? " is-over" : ""}`} data-testid="fpf-zone">
        <FilledFolderIcon size={28} className="fpf-icon" />
        <div className="fpf-block">{block}</div>
        <span className="fpf-mark" data-status={status}>
          {status === "resolving" && <span className="spinner" style={{ width: 16, height: 16 }} />}
          {status === "found" && <span className="fpf-ok">✓</span>}
          {status === "notfound" && <span className="fpf-bad">?</span>}
        </span>
        <div
          className="fpf-catch"
          onDragEnter={onDragOver}
          onDragOver={onDragOver}
          onDragLeave={() => setDragOver(false)}
          onDrop={onDrop}
        />
      </div>
      {status === "found" && (
        <p className="fpf-line fpf-line-ok">✓ Folder found — ready to delete</p>
      )}
      {status === "notfound" && (
        <p className="fpf-line fpf-line-bad">Could not auto-detect path. Type it manually below.</p>
      )}
      <div className="fpf-input-wrap">
        <input
          className="fpf-input"
          type="text"
          spellCheck={false}
          autoComplete="off"
          value={value}
          placeholder={platformText("/Users/yourname/Desktop/Shoot2024")}
          onChange={(e) => edit(e.target.value)}
          data-testid="folder-input"
        />
        {value !== "" && (
          <button type="button" className="fpf-clear" onClick={() => edit("")}>
            clear
          </button>
        )}
      </div>
      <p className="fpf-tip">
        {platformText("Mac tip: open Terminal → drag folder in → path appears → copy & paste")}
      </p>
    </div>
  );
}
