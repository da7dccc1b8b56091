import { Check, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { countryCodes, sameCountry } from "./country-codes";
import type { Country } from "./country-codes";

/** The country button joined to the number field, with its list of countries. */
export function CountryPicker({ selected, onSelect }: { selected: Country; onSelect: (country: Country) => void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", closeOutside);
    return () => document.removeEventListener("mousedown", closeOutside);
  }, [open]);

  return (
    <div ref={root} className="relative">
      <button
        type="button"
        aria-label={`Country: ${selected.label} ${selected.code}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((isOpen) => !isOpen)}
        className="flex h-12 items-center gap-1.5 rounded-l-xl border border-r-0 border-white/10 bg-white/5 px-3 text-sm text-slate-100 hover:bg-white/10"
      >
        <span aria-hidden="true">{selected.flag}</span>
        <span>{selected.code}</span>
        <ChevronDown size={14} className={`text-slate-400 transition-transform ${open ? "rotate-180" : ""}`} />
      </button>
      {open && (
        <ul
          role="listbox"
          aria-label="Country"
          className="absolute top-full left-0 z-20 mt-1 max-h-64 w-48 overflow-y-auto rounded-xl border border-white/10 bg-neutral-950 py-1 shadow-xl"
        >
          {countryCodes.map((country) => {
            const isSelected = sameCountry(country, selected);
            return (
              <li key={`${country.label}${country.code}`} role="option" aria-selected={isSelected}>
                <button
                  type="button"
                  onClick={() => {
                    onSelect(country);
                    setOpen(false);
                  }}
                  className={`flex w-full items-center gap-2 px-3 py-2 text-left text-sm hover:bg-white/10 ${
                    isSelected ? "bg-white/10 text-white" : "text-slate-300"
                  }`}
                >
                  <span aria-hidden="true">{country.flag}</span>
                  <span className="flex-1">{country.label}</span>
                  <span className="text-slate-500">{country.code}</span>
                  {isSelected && <Check size={14} className="text-brand" />}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
