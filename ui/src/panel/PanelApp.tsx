// The docked panel.
import { useAppData } from '../data/useAppData';

export function PanelApp() {
  const { data, loaded } = useAppData();
  if (!loaded) {
    return <div className="panel-loading">Loading...</div>;
  }
  return (
    <div className="panel" data-theme={data.themeId}>
      Orvanta
    </div>
  );
}
