/**
 * Keeps a file the interface made. Inside the shell, its `save_file` command asks where through
 * the desktop's save dialog; in a plain browser, the browser's own download keeps it.
 */

const loadBridge = () => import("../backend/native-bridge");

const SAVE_FILE_COMMAND = "save_file";

export type SaveOutcome = { saved: true; fileName: string } | { saved: false };

export async function saveTextFile(
  suggestedName: string,
  contents: string,
  mediaType = "text/csv",
): Promise<SaveOutcome> {
  const bridge = await loadBridge();
  if (bridge.hasNativeBridge()) {
    const answer = await bridge.invoke<{ saved?: boolean; fileName?: string } | null>(SAVE_FILE_COMMAND, {
      suggestedName,
      contents,
    });
    return answer?.saved === true ? { saved: true, fileName: answer.fileName ?? suggestedName } : { saved: false };
  }
  const address = URL.createObjectURL(new Blob([contents], { type: `${mediaType};charset=utf-8` }));
  try {
    const link = document.createElement("a");
    link.href = address;
    link.download = suggestedName;
    link.rel = "noopener";
    document.body.append(link);
    link.click();
    link.remove();
  } finally {
    // The download has its own copy once started; a later revoke keeps slow browsers safe.
    setTimeout(() => URL.revokeObjectURL(address), 10_000);
  }
  return { saved: true, fileName: suggestedName };
}
