/**
 * A dialog over the frame: a dimmed backdrop that closes it when clicked, Escape that closes it,
 * and the focus kept inside while it is open and handed back to where it was when it closes.
 */
import { useEffect, useRef } from "react";
import type { ReactNode } from "react";
import { createPortal } from "react-dom";

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select, textarea, [tabindex="0"]';

export interface ModalProps {
  /** Names the dialog for assistive technology: the id of its heading, or else a label. */
  labelledBy?: string;
  label?: string;
  onClose: () => void;
  /** Width and height bounds of the panel, as utility classes. */
  panelClassName: string;
  /** Blurs what lies behind the backdrop as well as dimming it. */
  blur?: boolean;
  children: ReactNode;
}

function focusableIn(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

export function Modal({ labelledBy, label, onClose, panelClassName, blur = false, children }: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);
  // The latest close action, so the key listener below is attached once per opening.
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  }, [onClose]);

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        close.current();
        return;
      }
      if (event.key !== "Tab" || panel.current === null) return;
      const items = focusableIn(panel.current);
      const first = items[0];
      const last = items.at(-1);
      if (first === undefined || last === undefined) return;
      if (event.shiftKey && (document.activeElement === first || document.activeElement === panel.current)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      opener?.focus();
    };
  }, []);

  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4">
      <div
        aria-hidden="true"
        data-testid="modal-backdrop"
        onClick={onClose}
        className={`absolute inset-0 bg-black/70 ${blur ? "backdrop-blur-sm" : ""}`}
      />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={labelledBy === undefined ? label : undefined}
        tabIndex={-1}
        className={`relative flex w-full flex-col rounded-2xl border border-white/10 bg-neutral-950 shadow-2xl focus:outline-none ${panelClassName}`}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
